#include "plugin/action_note.h"

#include "engine/v8.h"

namespace {

std::u16string& Note() {
  static std::u16string note;
  return note;
}

bool IsWordUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
         unit == u'_' || unit == u'$';
}

bool HasWord(std::u16string_view text, std::u16string_view word) {
  for (std::size_t at = text.find(word); at != std::u16string_view::npos; at = text.find(word, at + 1)) {
    const bool startsWord = at == 0 || !IsWordUnit(text[at - 1]);
    const bool endsWord = at + word.size() == text.size() || !IsWordUnit(text[at + word.size()]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

// `?.` that is optional chaining, not a conditional followed by a number (`a ?.5 : 1`).
bool HasOptionalChaining(std::u16string_view text) {
  for (std::size_t at = text.find(u"?."); at != std::u16string_view::npos; at = text.find(u"?.", at + 1)) {
    if (at + 2 == text.size() || text[at + 2] < u'0' || text[at + 2] > u'9') return true;
  }
  return false;
}

// The engine names the property it could not read, not the member that was missing: when that property is the
// index, the field itself gave undefined or null, which the note then says in the author's terms.
std::u16string MissingMemberHint(std::u16string_view error, std::u16string_view field, std::u16string_view index) {
  // It writes a name in single quotes and a number as it is.
  std::u16string key(index);
  if (key.size() >= 2 && (key.front() == u'\'' || key.front() == u'"') && key.back() == key.front()) {
    key.front() = key.back() = u'\'';
  }
  const std::u16string read = u"TypeError: cannot read property " + key + u" of ";
  if (error == read + u"undefined") return u"the JSON text has no member " + std::u16string(field);
  if (error == read + u"null") return u"the member " + std::u16string(field) + u" is null";
  return {};
}

}  // namespace

void ClearActionNote() noexcept { Note().clear(); }

const std::u16string& ActionNote() noexcept { return Note(); }

std::u16string NewerSyntaxHint(std::u16string_view field, std::u16string_view index) {
  std::u16string expression(field);
  expression += u' ';
  expression += index;
  struct Construct {
    bool used;
    const char16_t* advice;
  };
  const Construct constructs[] = {
      {expression.find(u"=>") != std::u16string::npos, u"an arrow function (=>): write function (x) { return x; }"},
      {HasWord(expression, u"let"), u"let: write var"},
      {expression.find(u'`') != std::u16string::npos, u"a template string (`a${b}`): write 'a' + b"},
      {HasOptionalChaining(expression), u"optional chaining (?.): write o && o.a"},
      {expression.find(u"??") != std::u16string::npos, u"?? : write (a != null ? a : b)"},
  };
  std::u16string hint;
  for (const Construct& construct : constructs) {
    if (!construct.used) continue;
    if (!hint.empty()) hint += u"; ";
    hint += construct.advice;
  }
  return hint;
}

void NoteEmptyParseResult(const Tv8Engine& engine, std::u16string_view field, std::u16string_view index) noexcept {
  try {
    const std::u16string error = engine.LastRunError();
    if (error.empty()) return;  // the element is an empty string, or the engine cannot say
    std::u16string note = u"jx_parse stored an empty text: " + error;
    const std::u16string missing = MissingMemberHint(error, field, index);
    if (!missing.empty()) note += u" (" + missing + u")";
    const std::u16string hint = NewerSyntaxHint(field, index);
    if (!hint.empty()) {
      note += u" (the engine's JavaScript is ECMAScript 5.1, which lacks " + hint + u")";
    }
    Note() = std::move(note);
  } catch (...) {  // no memory for the note: the action's result stands without it
    ClearActionNote();
  }
}
