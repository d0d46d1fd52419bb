// The engine library's texts, in and out: the fuzzer's bytes, taken two at a time as UTF-16 units (zero
// units, lone and reversed surrogates and proper pairs included), go into a string literal of a program,
// and v8_eval_asstr / v8_strinfo must hand back exactly those units, whichever way the literal spells them:
// - every unit as a \uXXXX escape, so that the engine's lexer makes the string;
// - every unit as itself in the source, so that the library's conversion of the source makes it (only what
//   would end the literal or the zero-terminated source is escaped);
// - the units as data, handed to a function by ondrix_eval_call_asstr;
// and the script must count the units as UTF-16 does (.length).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ondrix/ondrix.h"

namespace {

V8Isolate g_isolate = nullptr;
V8Context g_context = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "engine text broken: %s\n", what);
  std::abort();
}

void AppendEscape(std::u16string& out, char16_t unit) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  out += u"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// The result of the program as text; `ok` false when the library gives no string.
std::u16string Eval(const std::u16string& program, bool& ok) {
  V8String s = v8_eval_asstr(g_isolate, g_context, program.c_str());
  ok = s != nullptr;
  std::int32_t length = -1;
  const V8Char* units = v8_strinfo(s, &length);
  std::u16string text;
  if (s == nullptr) {
    if (units != nullptr || length != 0) Fail("a null string has text");
    return text;
  }
  if (units == nullptr || length < 0) Fail("a string without text");
  if (units[length] != 0) Fail("the text is not zero-terminated after its length");
  text.assign(units, static_cast<std::size_t>(length));
  v8_destroy_string(s);
  return text;
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  v8_init();
  g_isolate = v8_new_isolate();
  g_context = v8_new_context(g_isolate);
  if (g_isolate == nullptr || g_context == nullptr) Fail("no engine");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | data[i + 1] << 8);

  std::u16string escaped = u"'";
  std::u16string raw = u"'";
  for (const char16_t unit : units) {
    AppendEscape(escaped, unit);
    const bool endsLiteral = unit == u'\'' || unit == u'\\' || unit == u'\n' || unit == u'\r' || unit == 0x2028 ||
                             unit == 0x2029 || unit == 0;
    if (endsLiteral) {
      AppendEscape(raw, unit);
    } else {
      raw += unit;
    }
  }
  escaped += u"'";
  raw += u"'";

  bool ok = false;
  if (Eval(escaped, ok) != units || !ok) Fail("escaped units did not come back exactly");
  if (Eval(raw, ok) != units || !ok) Fail("raw units did not come back exactly");
  const std::string count = std::to_string(units.size());
  if (Eval(raw + u".length", ok) != std::u16string(count.begin(), count.end()) || !ok) Fail("length in units");
  V8String given = ondrix_eval_call_asstr(g_isolate, g_context, u"(function (t) { return t + t.length; })",
                                          units.data(), static_cast<std::int32_t>(units.size()));
  std::int32_t length = -1;
  const V8Char* back = v8_strinfo(given, &length);
  if (given == nullptr || std::u16string(back, static_cast<std::size_t>(length)) != units + Widen(count)) {
    Fail("units handed over as data did not come back exactly");
  }
  v8_destroy_string(given);
  return 0;
}
