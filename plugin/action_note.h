// Why the last run action gave nothing, for a host that asks (the export jxLastActionNote). A host that does
// not ask sees the actions exactly as before: the note is only kept, never shown nor stored in a variable.
#pragma once

#include <string>
#include <string_view>

class Tv8Engine;

// Every run call starts without a note: one never outlives the action it explains.
void ClearActionNote() noexcept;

// After jx_parse got an empty text from the engine: keeps the engine's reason, when the program failed, with a
// hint when the field or index uses syntax newer than the engine's edition. Nothing when the element really
// was an empty string. Never throws: a note that cannot be made is left out.
void NoteEmptyParseResult(const Tv8Engine& engine, std::u16string_view field, std::u16string_view index) noexcept;

// The note, empty when the last run action left none.
const std::u16string& ActionNote() noexcept;

// What the field and index use that the engine's edition (ECMAScript 5.1) lacks, with what to write instead:
// "an arrow function (=>): write function (x) { return x; }", several joined by "; ". Empty when nothing.
std::u16string NewerSyntaxHint(std::u16string_view field, std::u16string_view index);
