// The engine library's texts, in and out: the fuzzer's bytes, taken two at a time as UTF-16 units (zero
// units, lone and reversed surrogates and proper pairs included), go into a string literal of a program,
// and v8_eval_asstr / v8_strinfo must hand back exactly those units, whichever way the literal spells them:
// - every unit as a \uXXXX escape, so that the engine's lexer makes the string;
// - every unit as itself in the source, so that the library's conversion of the source makes it (only what
//   would end the literal or the zero-terminated source is escaped);
// - the units as data, handed to a function by ondrix_eval_call_asstr;
// and the script must count the units as UTF-16 does (.length).
// The same bytes also spell a decimal number, which JSON.parse and a number literal must read as the C
// library's strtod does (the nearest double, halfway cases to even).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A decimal number text made of the bytes: the first says where the point goes, the second the exponent,
// the rest are digits (up to 40; no leading zero, which JSON does not take). Empty for fewer than 3 bytes.
std::string NumberText(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return {};
  std::string digits;
  for (std::size_t i = 2; i < size && digits.size() < 40; ++i) digits += static_cast<char>('0' + data[i] % 10);
  if (digits[0] == '0') digits[0] = '1';
  const std::size_t point = 1 + data[0] % digits.size();
  std::string text = digits.substr(0, point);
  if (point < digits.size()) text += "." + digits.substr(point);
  return text + "e" + std::to_string(static_cast<int>(data[1]) * 3 - 384);
}

// The bits of a double as the script below writes them: 16 hexadecimal digits, most significant first.
std::u16string Bits(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  std::u16string out;
  for (int shift = 60; shift >= 0; shift -= 4) out += u"0123456789abcdef"[(bits >> shift) & 0xF];
  return out;
}

void CheckNumber(const std::string& text) {
  const std::u16string wide(text.begin(), text.end());
  const std::u16string program =
      u"(function () { var view = new DataView(new ArrayBuffer(8)); function bits(v) { view.setFloat64(0, v);"
      u" var h = ''; for (var k = 0; k < 8; k++) h += ('0' + view.getUint8(k).toString(16)).slice(-2); return h; }"
      u" return bits(JSON.parse('" + wide + u"')) + bits(" + wide + u"); })()";
  const std::u16string want = Bits(std::strtod(text.c_str(), nullptr));
  bool ok = false;
  if (Eval(program, ok) != want + want || !ok) Fail(("number text read otherwise than strtod reads it: " + text).c_str());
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
  const std::string number = NumberText(data, size);
  if (!number.empty()) CheckNumber(number);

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
