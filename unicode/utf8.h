// UTF-8 <-> UTF-16 conversion of whole texts, for every folder above this one. Malformed input never fails: it
// becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace unicode {

// Each maximal ill-formed subpart (a stray continuation byte, a truncated sequence, an overlong form, an
// encoded surrogate, a value above U+10FFFF) becomes one U+FFFD; characters above U+FFFF become pairs.
std::u16string Utf8ToUtf16(std::string_view utf8);

// An unpaired surrogate unit is written as the UTF-8 of U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Appends to an existing text; the reader uses this to avoid a temporary per string.
void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out);

// True when the bytes are strict UTF-8 throughout: no ill-formed subpart of any kind that Utf8ToUtf16 replaces
// (an encoded surrogate included). One pass, ASCII sixteen bytes at a time, stopping at the first fault.
bool IsWellFormedUtf8(std::string_view bytes) noexcept;

}  // namespace unicode
