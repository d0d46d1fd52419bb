// Bad input at the host boundary, through the exports: null slots and blocks, texts of 100 MB, nesting a
// million levels deep, numbers of ten thousand digits, every byte value, malformed UTF-8, expressions that are
// not JavaScript, and calls out of order. Whatever comes in, an action answers as it must, tells the person
// where a person must know, sets no variable it should not, and the plug-in keeps working.
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "plugin_fixture.h"
#include "plugin/action_numbers.h"
#include "tests/support/host_sized_stack.h"

namespace {


const std::vector<std::string> kNotJson = {"not json"};
const std::vector<std::string> kNoMessage = {};
const std::vector<std::string> kNoMemory = {"not enough memory to run this action"};
using Stored = std::map<std::string, std::string>;
const Stored kNothingStored = {};

// What one call did: its answer, the message boxes it showed and the variables it set (name to value).
struct Outcome {
  bool result = false;
  std::vector<std::string> messages;
  Stored stored;
};


// Open handles of the engine library the plug-in loaded (isolates, contexts, strings...).
int EngineHandles() {
  using Count = std::int32_t (*)();
#if defined(_WIN32)
  HMODULE library = GetModuleHandleW(L"ondrix.dll");
  auto count =
      library != nullptr ? reinterpret_cast<Count>(GetProcAddress(library, "ondrix_debug_live_handles")) : nullptr;
#else
  void* library = dlopen((std::string(QUILLET_BIN_DIR) + "/libondrix.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto count = library != nullptr ? reinterpret_cast<Count>(dlsym(library, "ondrix_debug_live_handles")) : nullptr;
  if (library != nullptr) dlclose(library);
#endif
  return count != nullptr ? count() : -1;
}

class BadInput : public PluginTest {
 protected:
  Outcome Run(std::int32_t number, const std::vector<std::optional<std::string>>& parameters) {
    ParameterSlots slots(parameters);
    return RunOn(number, slots.Block());
  }

  Outcome RunOn(std::int32_t number, ParameterBlock block) {
    const std::size_t before = host_->CallbackLog().size();
    Outcome outcome;
    outcome.result = host_->EntryPoints().execAction(number, block) != 0;
    const auto& log = host_->CallbackLog();
    for (std::size_t i = before; i < log.size(); ++i) {
      const std::string name = log[i].substr(4);
      EXPECT_EQ(log[i].substr(0, 4), "set ");
      EXPECT_EQ(outcome.stored.count(name), 0u) << "set twice: " << name;
      outcome.stored[name] = host_->Variables().at(name);
    }
    outcome.messages = host_->TakeMessages();
    return outcome;
  }

  // The plug-in still works: the actions answer a plain call correctly.
  void ExpectStillWorking() {
    EXPECT_EQ(Run(action::kParse, {R"({"a":[10,20]})", "a", "1", "ok"}).stored, (Stored{{"ok", "20"}}));
    EXPECT_EQ(Run(action::kStringify, {"x", "ok"}).stored, (Stored{{"ok", "\"x\""}}));
    EXPECT_EQ(Run(action::kParseObject, {R"({"a":"y"})", "a", "ok"}).stored, (Stored{{"ok", "y"}}));
    EXPECT_EQ(host_->TakeMessages(), kNoMessage);
  }
};

struct Row {
  const char* what;
  std::int32_t action;
  std::vector<std::optional<std::string>> parameters;
  std::vector<std::string> messages;
  Stored stored;
};

void ExpectOutcome(const Row& row, const Outcome& got) {
  EXPECT_TRUE(got.result) << row.what;
  EXPECT_EQ(got.messages, row.messages) << row.what;
  EXPECT_EQ(got.stored, row.stored) << row.what;
}

TEST_F(BadInput, NullSlotInEveryPositionOfEveryAction) {
  const std::nullopt_t null = std::nullopt;
  const Row rows[] = {
      {"jx_init, no parameters", action::kInit, {null}, kNoMessage, kNothingStored},
      {"jx_parse, null text", action::kParse, {null, "a", "1", "out"}, kNotJson, kNothingStored},
      {"jx_parse, null field: `obj.[1]` does not compile", action::kParse, {R"({"a":[10,20]})", null, "1", "out"}, kNoMessage,
       {{"out", ""}}},
      {"jx_parse, null index: `obj.a[]` does not compile", action::kParse, {R"({"a":[10,20]})", "a", null, "out"}, kNoMessage,
       {{"out", ""}}},
      {"jx_parse, null variable: the empty name", action::kParse, {R"({"a":[10,20]})", "a", "1", null}, kNoMessage,
       {{"", "20"}}},
      {"jx_parse, all null", action::kParse, {null, null, null, null}, kNotJson, kNothingStored},
      {"jx_stringfy, null text", action::kStringify, {null, "out"}, kNotJson, kNothingStored},
      {"jx_stringfy, null variable", action::kStringify, {"abc", null}, kNoMessage, {{"", "\"abc\""}}},
      {"jx_stringfy, all null", action::kStringify, {null, null}, kNotJson, kNothingStored},
      {"jx_parsobj, null text", action::kParseObject, {null, "a", "out"}, kNotJson, kNothingStored},
      {"jx_parsobj, null field: no field has the empty name", action::kParseObject, {R"({"a":"x"})", null, "out"}, kNoMessage,
       kNothingStored},
      {"jx_parsobj, null field, a field with the empty name", action::kParseObject, {R"({"":"e"})", null, "out"}, kNoMessage,
       {{"out", "e"}}},
      {"jx_parsobj, null variable", action::kParseObject, {R"({"a":"x"})", "a", null}, kNoMessage, {{"", "x"}}},
      {"jx_parsobj, all null", action::kParseObject, {null, null, null}, kNotJson, kNothingStored},
  };
  for (const Row& row : rows) ExpectOutcome(row, Run(row.action, row.parameters));
  ExpectStillWorking();
}

TEST_F(BadInput, NoParameterBlockOrSlotAtAll) {
  // Run calls read no texts from a missing block: the text is empty. Edit calls have nowhere to put what the
  // author types and refuse without showing a dialog; jx_init needs no block. nbInitPlugIn fills the slots
  // it is given.
  ParameterSlots author({std::nullopt});
  host_->EntryPoints().initPlugIn(0, nullptr, &author.Block()[0], nullptr);
  EXPECT_EQ(author.Text(0), "jx_Json by the Quillet developers");
  for (const std::int32_t number : {action::kParse, action::kStringify, action::kParseObject}) {
    const Outcome got = RunOn(number, nullptr);
    EXPECT_TRUE(got.result) << number;
    EXPECT_EQ(got.messages, kNotJson) << number;
    EXPECT_EQ(got.stored, kNothingStored) << number;
    EXPECT_FALSE(host_->EntryPoints().editAction(number, nullptr)) << number;
  }
  EXPECT_TRUE(RunOn(action::kInit, nullptr).result);
  EXPECT_TRUE(host_->EntryPoints().editAction(action::kInit, nullptr));
  EXPECT_EQ(host_->TakeMessages(), kNoMessage);
  ExpectStillWorking();
}

TEST_F(BadInput, ExpressionsThatAreNotJavaScriptGiveAnEmptyResult) {
  const std::string json = R"({"a":[10,20],"b c":[1]})";
  const struct {
    std::string field;
    std::string index;
  } rows[] = {
      {"a b", "0"}, {"]", "0"}, {"'", "0"}, {"a[", "0"}, {"}", "0"}, {"/*", "0"}, {".", "0"}, {"a)", "0"},
      {"a", ")"},   {"a", "]"}, {"a", "'"}, {"a", "}"},  {"a", "/"}, {"a", "\\"}, {"a", "0;}}}}"},
  };
  for (const auto& row : rows) {
    const Outcome got = Run(action::kParse, {json, row.field, row.index, "out"});
    EXPECT_TRUE(got.result) << row.field << " " << row.index;
    EXPECT_EQ(got.messages, kNoMessage) << row.field << " " << row.index;
    EXPECT_EQ(got.stored, (Stored{{"out", ""}})) << row.field << " " << row.index;
  }
  // jx_parsobj takes a field name, not an expression: `a.b` is one name.
  EXPECT_EQ(Run(action::kParseObject, {R"({"a.b":1,"a":{"b":2}})", "a.b", "out"}).stored, (Stored{{"out", "1"}}));
  ExpectStillWorking();
}

TEST_F(BadInput, EveryByteValue) {
  // Host texts end at a zero byte, so every other byte value, alone inside a string.
  for (int value = 1; value < 256; ++value) {
    const std::string b(1, static_cast<char>(value));
    SCOPED_TRACE("byte " + std::to_string(value));
    const bool breaksString = b == "\"" || b == "\\";

    // jx_parsobj decodes string bytes as UTF-8: a lone byte above 0x7F is malformed and comes back as U+FFFD,
    // which the code page lacks ("?").
    const Outcome object = Run(action::kParseObject, {"{\"s\":\"" + b + "\"}", "s", "out"});
    EXPECT_EQ(object.messages, breaksString ? kNotJson : kNoMessage);
    EXPECT_EQ(object.stored, breaksString ? kNothingStored : (Stored{{"out", value < 0x80 ? b : "?"}}));
    // A name of that byte is found by the same byte only when it reads back as itself.
    const Outcome name = Run(action::kParseObject, {"{\"" + b + "\":1}", b, "out"});
    EXPECT_EQ(name.stored, breaksString || value >= 0x80 ? kNothingStored : (Stored{{"out", "1"}}));

    // jx_parse hands the text to JSON.parse unchanged: control characters inside a string are not JSON.
    const bool notJson = breaksString || value < 0x20;
    EXPECT_EQ(Run(action::kParse, {"{\"a\":[\"" + b + "\"]}", "a", "0", "out"}).stored, (Stored{{"out", notJson ? "" : b}}));

    // jx_stringfy: the JSON string literal of the text, every backslash removed.
    std::string literal;
    switch (value) {
      case '\b': literal = "b"; break;
      case '\t': literal = "t"; break;
      case '\n': literal = "n"; break;
      case '\f': literal = "f"; break;
      case '\r': literal = "r"; break;
      case '\\': literal = ""; break;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "u%04x", value);
        literal = value < 0x20 ? hex : b;
      }
    }
    EXPECT_EQ(Run(action::kStringify, {"<" + b + ">", "out"}).stored, (Stored{{"out", "\"<" + literal + ">\""}}));
  }
  ExpectStillWorking();
}

TEST_F(BadInput, MalformedUtf8AfterWidening) {
  // jx_parsobj reads string bytes as UTF-8: each maximal ill-formed part becomes one U+FFFD, and U+FFFD, like
  // every character the code page lacks, is narrowed to "?". The engine's actions pass bytes through.
  const Row rows[] = {
      {"a lead byte before ASCII", action::kParseObject, {"{\"s\":\"\xC3(\"}", "s", "out"}, kNoMessage, {{"out", "?("}}},
      {"a lone continuation byte", action::kParseObject, {"{\"s\":\"\x80\"}", "s", "out"}, kNoMessage, {{"out", "?"}}},
      {"an overlong slash", action::kParseObject, {"{\"s\":\"\xC0\xAF\"}", "s", "out"}, kNoMessage, {{"out", "??"}}},
      {"an encoded surrogate", action::kParseObject, {"{\"s\":\"\xED\xA0\x80\"}", "s", "out"}, kNoMessage, {{"out", "???"}}},
      {"a sequence cut short by the quote", action::kParseObject, {"{\"s\":\"\xE2\x82\"}", "s", "out"}, kNoMessage,
       {{"out", "?"}}},
      {"beyond U+10FFFF", action::kParseObject, {"{\"s\":\"\xF4\x90\x80\x80\"}", "s", "out"}, kNoMessage, {{"out", "????"}}},
      {"the euro sign, which the code page has", action::kParseObject, {"{\"s\":\"\xE2\x82\xAC\"}", "s", "out"}, kNoMessage,
       {{"out", "\x80"}}},
      {"a malformed name is not the bytes it came from", action::kParseObject, {"{\"\xC3\":1}", "\xC3", "out"}, kNoMessage,
       kNothingStored},
      {"jx_parse", action::kParse, {"{\"a\":[\"\xC3(\xED\xA0\x80\"]}", "a", "0", "out"}, kNoMessage,
       {{"out", "\xC3(\xED\xA0\x80"}}},
      {"jx_stringfy", action::kStringify, {"\xC3(\xED\xA0\x80", "out"}, kNoMessage, {{"out", "\"\xC3(\xED\xA0\x80\""}}},
  };
  for (const Row& row : rows) ExpectOutcome(row, Run(row.action, row.parameters));
}

TEST_F(BadInput, NumbersOfTenThousandDigits) {
  const std::string huge = "1" + std::string(9999, '0');
  const std::string tiny = "0." + std::string(9998, '0') + "1";
  const std::string third = "1." + std::string(9998, '3');
  const std::string zeros = std::string(9997, '0') + "123";
  const auto object = [](const std::string& n) { return "{\"n\":" + n + "}"; };
  const auto list = [](const std::string& n) { return "{\"a\":[" + n + "]}"; };
  const Row rows[] = {
      {"jx_parsobj, beyond the extended range", action::kParseObject, {object(huge), "n", "out"}, kNotJson, kNothingStored},
      {"jx_parsobj, negative beyond it", action::kParseObject, {object("-" + huge), "n", "out"}, kNotJson, kNothingStored},
      {"jx_parsobj, below it: zero", action::kParseObject, {object(tiny), "n", "out"}, kNoMessage, {{"out", "0"}}},
      {"jx_parsobj, 15 digits of many", action::kParseObject, {object(third), "n", "out"}, kNoMessage,
       {{"out", "1.33333333333333"}}},
      {"jx_parsobj, leading zeros", action::kParseObject, {object(zeros), "n", "out"}, kNoMessage, {{"out", "123"}}},
      {"jx_parsobj, beyond the double range", action::kParseObject, {object("1" + std::string(4000, '0')), "n", "out"},
       kNoMessage, {{"out", "INF"}}},
      {"jx_parse, beyond the double range", action::kParse, {list(huge), "a", "0", "out"}, kNoMessage, {{"out", "Infinity"}}},
      {"jx_parse, below it", action::kParse, {list(tiny), "a", "0", "out"}, kNoMessage, {{"out", "0"}}},
      {"jx_parse, many digits", action::kParse, {list(third), "a", "0", "out"}, kNoMessage, {{"out", "1.3333333333333333"}}},
      {"jx_parse, leading zeros are not JSON", action::kParse, {list(zeros), "a", "0", "out"}, kNoMessage, {{"out", ""}}},
  };
  for (const Row& row : rows) ExpectOutcome(row, Run(row.action, row.parameters));
}

TEST_F(BadInput, AMillionLevelsOfNestingOnAHostSizedStack) {
  const std::size_t levels = 1000000;
  const std::string brackets = std::string(levels, '[') + std::string(levels, ']');
  const std::string braces = std::string(levels, '{');
  std::string fields;
  fields.reserve(levels * 6 + 1);
  for (std::size_t i = 0; i < levels; ++i) fields += "{\"a\":";
  fields += "1" + std::string(levels, '}');
  std::string alternating;
  for (std::size_t i = 0; i < levels / 2; ++i) alternating += "[{";
  // The plug-in's reader stops at its nesting limit; the engine's JSON.parse throws a RangeError, so there is
  // no result and the empty text is stored.
  const Row rows[] = {
      {"jx_parsobj, brackets", action::kParseObject, {brackets, "a", "out"}, kNotJson, kNothingStored},
      {"jx_parsobj, braces", action::kParseObject, {braces, "a", "out"}, kNotJson, kNothingStored},
      {"jx_parsobj, nested fields", action::kParseObject, {fields, "a", "out"}, kNotJson, kNothingStored},
      {"jx_parse, brackets", action::kParse, {brackets, "a", "0", "out"}, kNoMessage, {{"out", ""}}},
      {"jx_parse, nested fields", action::kParse, {fields, "a", "0", "out"}, kNoMessage, {{"out", ""}}},
      {"jx_parse, the index nested", action::kParse, {"{\"a\":[1]}", "a", std::string(levels, '['), "out"}, kNoMessage,
       {{"out", ""}}},
      {"jx_stringfy: only a string", action::kStringify, {alternating, "out"}, kNoMessage,
       {{"out", "\"" + alternating + "\""}}},
  };
  std::vector<Outcome> outcomes;
  test_support::OnHostSizedStack([&] {
    for (const Row& row : rows) outcomes.push_back(Run(row.action, row.parameters));
  });
  ASSERT_EQ(outcomes.size(), std::size(rows));
  for (std::size_t i = 0; i < outcomes.size(); ++i) ExpectOutcome(rows[i], outcomes[i]);
  ExpectStillWorking();
}

TEST_F(BadInput, TextsOf100Megabytes) {
  // 32-bit Windows may not find room for the copies a text this size needs (the engine keeps several); the
  // action must then say so, store nothing and keep working. The test keeps as few copies of its own as it can.
  const std::size_t size = 100 * 1024 * 1024;
  const struct {
    const char* what;
    std::int32_t action;
    const char* before;  // the text is `before`, then `size` times x, then `after`
    const char* after;
    std::vector<std::optional<std::string>> more;
    const char* quote;  // what the stored x's are between
  } rows[] = {
      {"jx_parsobj", action::kParseObject, "{\"a\":\"", "\"}", {"a", "out"}, ""},
      {"jx_parse", action::kParse, "{\"a\":[\"", "\"]}", {"a", "0", "out"}, ""},
      {"jx_stringfy", action::kStringify, "", "", {"out"}, "\""},
  };
  for (const auto& row : rows) {
    Outcome got;
    {
      std::vector<std::optional<std::string>> parameters{row.before + std::string(size, 'x') + row.after};
      parameters.insert(parameters.end(), row.more.begin(), row.more.end());
      ParameterSlots slots(parameters);
      parameters.clear();
      parameters.shrink_to_fit();
      got = RunOn(row.action, slots.Block());
    }
    EXPECT_TRUE(got.result) << row.what;
#if defined(_WIN32)
    if (got.messages == kNoMemory) {
      EXPECT_EQ(got.stored.size(), 0u) << row.what;
      continue;
    }
#endif
    EXPECT_EQ(got.messages, kNoMessage) << row.what;
    ASSERT_EQ(got.stored.size(), 1u) << row.what;
    const std::string& value = got.stored.begin()->second;
    const std::string quote = row.quote;
    EXPECT_EQ(got.stored.begin()->first, "out") << row.what;
    EXPECT_EQ(value.size(), size + 2 * quote.size()) << row.what;
    EXPECT_TRUE(value == quote + std::string(size, 'x') + quote) << row.what;
  }
  ExpectStillWorking();
}

TEST_F(BadInput, TheEnginesLackOfMemoryIsToldNotStored) {
  // A program that fails with the words of a lack of memory has simply failed.
  EXPECT_EQ(Run(action::kParse, {R"({"a":[1]})", "a", "(function(){throw new RangeError('alloc failed')})()", "out"}).stored,
            (Stored{{"out", ""}}));
  EXPECT_EQ(host_->TakeMessages(), kNoMessage);
#if defined(_WIN32) && !defined(_WIN64)
  // A 32-bit process runs out of address space long before the machine runs out of memory.
  const Outcome got = Run(action::kParse, {R"({"a":[1]})", "a", "(function(){var s='x';for(;;)s+=s;})()", "out"});
  EXPECT_TRUE(got.result);
  EXPECT_EQ(got.messages, kNoMemory);
  EXPECT_EQ(got.stored, kNothingStored);
#endif
  ExpectStillWorking();
}

TEST_F(BadInput, RepeatedRegistrationAndInit) {
  // A second registration registers the same actions again and the newest callbacks take over; one without
  // callbacks leaves the actions nowhere to store their results, and no call fails for it.
  host_->Register();
  EXPECT_EQ(host_->Actions().size(), 4u);
  EXPECT_EQ(host_->Files().size(), 1u);
  host_->EntryPoints().registerPlugIn(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Run(action::kParseObject, {R"({"a":1})", "a", "out"}).stored, kNothingStored);
  EXPECT_EQ(Run(action::kParse, {R"({"a":[1]})", "a", "0", "out"}).stored, kNothingStored);
  const Outcome empty = Run(action::kStringify, {"", "out"});
  EXPECT_EQ(empty.messages, kNotJson);
  host_->Register();
  ExpectStillWorking();

  // Every jx_init replaces the engine; the replaced ones are released, not piled up.
  ASSERT_TRUE(Run(action::kInit, {}).result);
  const int handles = EngineHandles();
  ASSERT_GT(handles, 0);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Run(action::kInit, {}).result);
    ASSERT_TRUE(host_->EntryPoints().editAction(action::kInit, nullptr));
  }
  EXPECT_EQ(EngineHandles(), handles);
  ExpectStillWorking();
  host_->Init(3);
  host_->Init(4);
  ExpectStillWorking();
}

// A host that calls before it has registered: the actions run, the person still hears about an empty text,
// and nothing is stored since there is no callback to store it with.
TEST(BadInputBeforeRegistering, ActionsRunAndStoreNothing) {
  PluginHost host(PluginPath());
  host.CaptureMessageBoxes();
  ParameterSlots parse({R"({"a":[1]})", "a", "0", "out"});
  ParameterSlots stringify({"abc", "out"});
  ParameterSlots object({R"({"a":1})", "a", "out"});
  ParameterSlots empty({"", "a", "out"});
  EXPECT_TRUE(host.Exec(action::kParse, parse));
  EXPECT_TRUE(host.Exec(action::kStringify, stringify));
  EXPECT_TRUE(host.Exec(action::kParseObject, object));
  EXPECT_TRUE(host.Exec(action::kParseObject, empty));
  EXPECT_TRUE(host.Exec(action::kInit, empty));
  EXPECT_EQ(host.TakeMessages(), kNotJson);
  EXPECT_TRUE(host.CallbackLog().empty());
  host.Register();
  EXPECT_TRUE(host.Exec(action::kParseObject, object));
  EXPECT_EQ(host.Variables().at("out"), "1");
}

}  // namespace
