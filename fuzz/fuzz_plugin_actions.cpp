// jx_parsobj, jx_parse and jx_stringfy through the plug-in's exports, as the host calls them, with texts the
// fuzzer chooses. The input is split at zero bytes into the JSON text, the field and the index (host texts
// cannot hold a zero byte).
//
// Each action answers true and tells the person "not json" exactly when its text is empty (jx_parsobj also
// when the text is not a JSON object). Beyond that:
// - jx_parsobj stores what the JSON library, called here directly, finds for the field: nothing gets lost
//   or changed between the host's texts and the library;
// - jx_parse and jx_stringfy store exactly what a reference program gives in an engine of our own: the same
//   function, called with the text spelt as a literal of \uXXXX escapes, one per unit (for jx_parse without a
//   leading UTF-8 byte-order mark, which it skips). Whatever the text holds,
//   it reaches JSON.parse / JSON.stringify as the very same string, and nothing in it can change the program.
//   The call has the plug-in's shape (one argument named txt), so an expression that looks at the function or
//   its arguments sees the same in both.
//
// The field and the index of jx_parse are expressions the author writes, spliced into the program as they
// stand. So that the fuzzer cannot write programs that never end or that differ between two runs, they keep
// only lower-case letters, digits, blanks and punctuation without parentheses, backquotes, "=", "\" and "/":
// without calls there are no loops, without capitals no clock (Date) and no Math.random, and without "//" no
// comment that hides the end of the program, which the plug-in calls and the reference program calls itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin_host.h"
#include "json/uQjJSON.h"
#include "ondrix/ondrix.h"
#include "platform/ansi_codepage.h"
#include "platform/byte_order_mark.h"
#include "plugin/action_numbers.h"

namespace {


PluginHost* g_host = nullptr;
V8Isolate g_isolate = nullptr;
V8Context g_context = nullptr;

[[noreturn]] void Fail(const char* action, const char* what) {
  std::fprintf(stderr, "%s: %s\n", action, what);
  std::abort();
}

struct Outcome {
  bool result = false;
  std::optional<std::string> stored;  // what the call stored in the variable "v", if it stored anything
  std::vector<std::string> messages;
};

Outcome Run(std::int32_t number, const std::vector<std::optional<std::string>>& parameters) {
  const std::size_t before = g_host->CallbackLog().size();
  ParameterSlots slots(parameters);
  Outcome outcome;
  outcome.result = g_host->Exec(number, slots);
  const auto& log = g_host->CallbackLog();
  for (std::size_t i = before; i < log.size(); ++i) {
    if (log[i] != "set v" || outcome.stored) Fail("action", "stored something else, or stored twice");
    outcome.stored = g_host->Variables().at("v");
  }
  outcome.messages = g_host->TakeMessages();
  return outcome;
}

void Expect(const char* action, const Outcome& got, const std::optional<std::string>& stored, bool notJson) {
  if (!got.result) Fail(action, "answered false");
  if (got.stored != stored) Fail(action, got.stored ? "stored an unexpected text" : "stored nothing");
  const std::vector<std::string> messages = notJson ? std::vector<std::string>{"not json"} : std::vector<std::string>{};
  if (got.messages != messages) Fail(action, "unexpected message boxes");
}

void AppendEscaped(std::u16string& program, std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  for (const char16_t unit : text) {
    program += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) program += kHex[(unit >> shift) & 0xF];
  }
}

// What the reference engine gives for the program, as the plug-in would narrow it; empty for no result.
std::u16string Reference(const std::u16string& program) {
  V8String s = v8_eval_asstr(g_isolate, g_context, program.c_str());
  std::int32_t length = 0;
  const V8Char* units = v8_strinfo(s, &length);
  std::u16string text = units == nullptr ? std::u16string() : std::u16string(units, std::size_t(length));
  v8_destroy_string(s);
  return text;
}

std::string KeepSafeExpression(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool lower = b >= 'a' && b <= 'z';
    const bool digit = b >= '0' && b <= '9';
    const bool punctuation = std::string_view(" _$.'\"[]{}!?:|&^~<>+-*%,;").find(c) != std::string_view::npos;
    if (lower || digit || punctuation || b >= 0x80) kept += c;
  }
  return kept;
}

void ParseObject(const std::string& json, const std::string& field) {
  std::optional<std::string> stored;
  bool notJson = json.empty();
  if (!notJson) {
    const auto root = TqjJSON::ParseText(platform::WidenAnsi(json));
    const auto* object = dynamic_cast<const TqjJSONobject*>(root.get());
    notJson = object == nullptr;
    const TqjJSONbase* value = notJson ? nullptr : object->OldGetField(platform::WidenAnsi(field));
    if (value != nullptr) stored = platform::NarrowAnsi(value->GetValue().ToText());
  }
  Expect("jx_parsobj", Run(action::kParseObject, {json, field, "v"}), stored, notJson);
}

void ParseArray(const std::string& json, const std::string& field, const std::string& index) {
  const Outcome got = Run(action::kParse, {json, field, index, "v"});
  if (json.empty()) return Expect("jx_parse", got, std::nullopt, true);
  std::u16string program = u"function test(txt){var obj =JSON.parse(txt);return obj." + platform::WidenAnsi(field) +
                            u"[" + platform::WidenAnsi(index) + u"];}test('";
  AppendEscaped(program, platform::WidenAnsi(platform::WithoutByteOrderMark(json)));
  program += u"');";
  Expect("jx_parse", got, platform::NarrowAnsi(Reference(program)), false);
}

void Stringify(const std::string& text) {
  const Outcome got = Run(action::kStringify, {text, "v"});
  if (text.empty()) return Expect("jx_stringfy", got, std::nullopt, true);
  std::u16string program = u"function test2(txt){var myJSON = JSON.stringify(txt);return myJSON;}test2('";
  AppendEscaped(program, platform::WidenAnsi(text));
  program += u"');";
  std::u16string expected;
  for (const char16_t unit : Reference(program)) {
    if (unit != u'\\') expected += unit;
  }
  Expect("jx_stringfy", got, expected.empty() ? std::nullopt : std::optional(platform::NarrowAnsi(expected)), false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static PluginHost host(QUILLET_BIN_DIR "/Quillet.nbp");
  host.Init();
  host.Register();
  host.CaptureMessageBoxes();
  g_host = &host;
  v8_init();
  g_isolate = v8_new_isolate();
  g_context = v8_new_context(g_isolate);
  if (g_isolate == nullptr || g_context == nullptr) Fail("reference engine", "not made");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string parts[3];
  std::size_t part = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      parts[part] += static_cast<char>(data[i]);
    } else if (part < 2) {
      ++part;
    }
  }
  const std::string& json = parts[0];
  ParseObject(json, parts[1]);
  // Twice: the second may answer from the text the first parsed, which must give the same.
  ParseArray(json, KeepSafeExpression(parts[1]), KeepSafeExpression(parts[2]));
  ParseArray(json, KeepSafeExpression(parts[1]), KeepSafeExpression(parts[2]));
  Stringify(json);
  return 0;
}
