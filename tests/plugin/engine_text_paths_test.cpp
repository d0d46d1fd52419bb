// jx_parse and jx_stringfy hand the host's bytes to the engine in one conversion, and jx_parse answers from
// the text it parsed last while that cannot change a result: both give exactly what widening every text and
// parsing it every time give. And a leading byte-order mark, which jx_parse skips and jx_stringfy keeps.
#include "plugin_fixture.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "plugin/action_numbers.h"
#include "tests/support/capped_address_space.h"

namespace {

class EngineTextPaths : public PluginTest {
 protected:
  std::string Parse(const std::string& json, const std::string& field, const std::string& index) {
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kParse, {json, field, index, "out"}));
    return *Variable("out");
  }

  std::string Stringify(const std::string& text) {
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kStringify, {text, "out"}));
    return *Variable("out");
  }

  bool Init() { return Exec(action::kInit, {}); }

#if !defined(_WIN32)
  template <class Function>
  Function* Hook(const char* name) {
    auto* hook = reinterpret_cast<Function*>(host_->Library().Symbol(name));
    EXPECT_NE(hook, nullptr) << name;
    return hook;
  }

  void SelectPaths(bool oneConversion, bool reuse) {
    Hook<void(bool, bool)>("quillet_test_set_engine_text_paths")(oneConversion, reuse);
  }

  void SelectCodePage(int codePage) { ASSERT_TRUE(Hook<bool(int)>("quillet_test_set_ansi_code_page")(codePage)); }

  bool ParseIsKept() { return Hook<bool()>("quillet_test_parse_is_kept")(); }

  void TearDown() override {
    SelectPaths(true, true);
    SelectCodePage(1252);
    PluginTest::TearDown();
  }
#endif
};

// The win32 suite runs this once more under a Russian locale (code page 1251).
TEST_F(EngineTextPaths, ByteOrderMarksUnderEveryCodePage) {
  ASSERT_TRUE(Init());
  const std::string mark = "\xEF\xBB\xBF";
  EXPECT_EQ(Parse(mark + R"({"a":[10,20]})", "a", "1"), "20");
  EXPECT_EQ(Parse(mark + R"({"a":[10,20]})", "a", "0"), "10") << "the same text again";
  EXPECT_EQ(Parse(mark + "[1]", "length", "'x'"), "undefined");
  EXPECT_EQ(Parse(mark, "a", "0"), "") << "only the mark: no JSON";
  EXPECT_EQ(Parse(mark + mark + "[1]", "length", "'x'"), "") << "one mark is skipped, not two";
  EXPECT_EQ(Parse(" " + mark + "[1]", "length", "'x'"), "") << "a mark that is not at the start is no white space";
  EXPECT_EQ(Stringify(mark + "x"), "\"" + mark + "x\"") << "jx_stringfy quotes its text as it stands";
  EXPECT_TRUE(host_->TakeMessages().empty());
}

#if !defined(_WIN32)

TEST_F(EngineTextPaths, ByteOrderMarksOnEveryPath) {
  for (const int codePage : {1251, 1252}) {
    SelectCodePage(codePage);
    for (const bool oneConversion : {false, true}) {
      SelectPaths(oneConversion, true);
      ASSERT_TRUE(Init());
      EXPECT_EQ(Parse("\xEF\xBB\xBF{\"a\":[\"\xE9\"]}", "a", "0"), "\xE9") << codePage << " " << oneConversion;
      EXPECT_EQ(Stringify("\xEF\xBB\xBF"), "\"\xEF\xBB\xBF\"") << codePage << " " << oneConversion;
    }
  }
}

// Which field and index expressions leave the parsed text kept: only reads of plain members.
TEST_F(EngineTextPaths, OnlyPlainMemberReadsKeepTheParsedText) {
  const std::string text = R"({"a":[10,{"k":[1]}],"b":{"c":[5]}})";
  const struct {
    const char* field;
    const char* index;
    bool plain;
  } cases[] = {
      {"a", "0", true},
      {"b.c", "0", true},
      {"a", "'k'", true},
      {"a", "\"k\"", true},
      {"_$x.y9", "123", true},
      {"constructor", "'name'", true},
      {"a", "'it''s'", false},  // two literals side by side do not compile; not a string either
      {"a", "'k\\u0041'", false},
      {"a", "'k\"'", true},  // the other quote inside is plain text
      {"a", "0x1", false},
      {"a", "1e3", false},
      {"a", "-1", false},
      {"a", " 0", false},
      {"a", "", false},
      {"a", "a.pop()", false},
      {"a.pop", "0", true},  // reads the function, calls nothing
      {"a .b", "0", false},
      {"a..b", "0", false},
      {"a.", "0", false},
      {".a", "0", false},
      {"1a", "0", false},
      {"a[0]", "0", false},
      {"caf\xE9", "0", false},
      {"a", "(obj.a.length=0)", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Init());
    Parse(text, "a", "0");
    ASSERT_TRUE(ParseIsKept());
    Parse(text, c.field, c.index);
    EXPECT_EQ(ParseIsKept(), c.plain) << c.field << " [" << c.index << "]";
    Parse(text, "a", "0");
    EXPECT_EQ(ParseIsKept(), c.plain) << "after " << c.field << " [" << c.index << "]: keeping does not resume";
  }
  ASSERT_TRUE(Init());
  Parse(text, "a", "(0)");
  Parse(text, "a", "0");
  EXPECT_FALSE(ParseIsKept());
  ASSERT_TRUE(Init());
  Parse(text, "a", "0");
  EXPECT_TRUE(ParseIsKept()) << "a new engine keeps again";
  Parse("not json", "a", "0");
  EXPECT_FALSE(ParseIsKept()) << "a text that is not JSON replaces the kept one and keeps nothing";
}

// One step of an author's script: an action and its parameters.
struct Step {
  int action;
  std::string json;
  std::string field;
  std::string index;
};

// Random scripts of jx_parse over a few texts, with plain reads mostly, now and then an expression that
// changes the parsed value or the engine (redefining JSON.parse, a getter on Object.prototype that writes
// when read), one that throws, a jx_stringfy or a jx_init.
std::vector<Step> RandomScript(std::mt19937& random) {
  static const std::vector<std::string> texts = {
      R"({"a":[10,20,{"k":"v"}],"b":{"c":["x","y"]},"s":"text"})",
      "\xEF\xBB\xBF{\"a\":[\"caf\xE9\",\"\x80\x81\x8D\x98\xFF\"],\"b\":{\"c\":[1.5e300]}}",
      R"({"a":[[1,2],null,true],"b":{"c":[]}})",
      R"([1,2,3])",
      "not json",
  };
  static const std::vector<std::pair<std::string, std::string>> plain = {
      {"a", "0"}, {"a", "1"}, {"a", "2"}, {"a", "7"}, {"b.c", "0"}, {"b.c", "1"}, {"b", "'c'"}, {"s", "0"},
      {"a", "'length'"}, {"x", "0"}, {"constructor", "'name'"}, {"a.2", "'k'"}, {"b", "\"c\""}, {"length", "0"},
      {"a", "'g'"}, {"b", "'g'"},
  };
  static const std::vector<std::pair<std::string, std::string>> others = {
      {"a", "(obj.a.pop(),0)"},
      {"a", "(obj.a.unshift('new'),0)"},
      {"b.c", "(obj.b.c[0]='changed',0)"},
      {"a", "(JSON.parse=function(t){globalThis.calls=(globalThis.calls||0)+1;"
            "return {a:[calls,calls],b:{c:[calls]},s:'s'};},0)"},
      {"a", "(Object.defineProperty(Object.prototype,'g',{get:function(){globalThis.reads=(globalThis.reads||0)+1;"
            "if(this.a&&this.a.push)this.a.push(reads);return reads;},configurable:true}),1)"},
      {"a", "(function(){throw new Error('x')})()"},
      {"a", "(Array.prototype.toString=function(){return 'joined'},0)"},
      {"a", "typeof calls"},
  };
  std::vector<Step> script;
  const int length = std::uniform_int_distribution<int>(5, 40)(random);
  for (int i = 0; i < length; ++i) {
    const int roll = std::uniform_int_distribution<int>(0, 99)(random);
    const std::string& json = texts[random() % texts.size()];
    if (roll < 4) {
      script.push_back({action::kInit, "", "", ""});
    } else if (roll < 10) {
      script.push_back({action::kStringify, json, "", ""});
    } else if (roll < 18) {
      const auto& [field, index] = others[random() % others.size()];
      script.push_back({action::kParse, json, field, index});
    } else {
      const auto& [field, index] = plain[random() % plain.size()];
      // The same text several times in a row, as authors read it.
      script.push_back({action::kParse, roll < 70 && !script.empty() && script.back().action == action::kParse
                                            ? script.back().json
                                            : json,
                        field, index});
    }
  }
  return script;
}

TEST_F(EngineTextPaths, EveryPathGivesWhatWideningAndParsingEveryTimeGive) {
  std::mt19937 random(2025);
  for (int round = 0; round < 40; ++round) {
    const std::vector<Step> script = RandomScript(random);
    const int codePage = round % 2 == 0 ? 1252 : 1251;
    SelectCodePage(codePage);
    std::vector<std::vector<std::string>> outcomes;
    for (const auto& [oneConversion, reuse] : {std::pair{false, false}, {true, false}, {true, true}}) {
      SelectPaths(oneConversion, reuse);
      ASSERT_TRUE(Init());
      std::vector<std::string> results;
      for (const Step& step : script) {
        if (step.action == action::kInit) {
          Init();
          results.push_back("init");
        } else if (step.action == action::kStringify) {
          results.push_back(Stringify(step.json));
        } else {
          results.push_back(Parse(step.json, step.field, step.index));
        }
        for (const std::string& message : host_->TakeMessages()) results.back() += " [" + message + "]";
      }
      outcomes.push_back(results);
    }
    for (std::size_t i = 0; i < script.size(); ++i) {
      const Step& step = script[i];
      const std::string what = "round " + std::to_string(round) + " (" + std::to_string(codePage) + "), step " +
                               std::to_string(i) + ": " + step.field + " [" + step.index + "]";
      EXPECT_EQ(outcomes[1][i], outcomes[0][i]) << "one conversion, " << what;
      EXPECT_EQ(outcomes[2][i], outcomes[0][i]) << "one conversion and reuse, " << what;
    }
  }
}

// The kept read and the full program hold different constants, and the engine allows a function 65,536: a
// member chain near that many names once compiled in the kept read and not in the full program, which gives no
// result. Such a chain: 300 distinct names down nested objects to a string (past its first 256 constants the
// engine shares none, so each further name is one constant more), then its toString and `call` after `call`,
// read with the index 'name' ("call"). Around the limit, answers with the kept value are those of parsing
// afresh, and the kept value stays for the next plain read.
TEST_F(EngineTextPaths, MemberChainsAtTheEnginesLimitAnswerAsParsingAfresh) {
  std::string json;
  std::string chain;
  for (int i = 0; i < 300; ++i) {
    json += "{\"n" + std::to_string(i) + "\":";
    chain += "n" + std::to_string(i) + ".";
  }
  json += "\"s\"" + std::string(300, '}');
  chain += "toString";
  std::vector<std::string> fresh;
  for (const int names : {65'531, 65'532, 65'533}) {
    std::string field = chain;
    for (int n = 301; n < names; ++n) field += ".call";
    std::string answers[2];
    for (const bool reuse : {false, true}) {
      SelectPaths(true, reuse);
      ASSERT_TRUE(Init());
      EXPECT_EQ(Parse(json, "n0.n1", "'n2'"), "[object Object]");
      answers[reuse] = Parse(json, field, "'name'");
      EXPECT_EQ(ParseIsKept(), reuse) << names << " names";
      EXPECT_EQ(Parse(json, "n0.n1", "'n2'"), "[object Object]");
    }
    EXPECT_EQ(answers[true], answers[false]) << names << " names";
    fresh.push_back(answers[false]);
  }
  EXPECT_EQ(fresh.front(), "call") << "the chain reads as meant";
  EXPECT_EQ(fresh.back(), "") << "past the limit the full program compiles to nothing";
  EXPECT_TRUE(host_->TakeMessages().empty());
}

// The parsed text is kept while it and its value fit the bound on what the plug-in keeps (lowered here, so
// that the texts stay small); a longer one is parsed and answered every time, and nothing of it stays for the
// next action.
TEST_F(EngineTextPaths, TextsBeyondTheBoundAreParsedEveryTime) {
  ASSERT_TRUE(Init());
  const std::size_t bound = std::size_t(8) << 20;
  Hook<void(std::size_t)>("quillet_test_set_kept_bytes_bound")(bound);
  for (const std::size_t size : {bound - (std::size_t(1) << 20), bound + 1}) {
    SCOPED_TRACE("text of " + std::to_string(size) + " bytes");
    std::string large = "{\"a\":[10,20]";
    large += std::string(size - large.size() - 1, ' ') + "}";
    ASSERT_EQ(large.size(), size);
    EXPECT_EQ(Parse(large, "a", "1"), "20");
    EXPECT_EQ(ParseIsKept(), size < bound);
    EXPECT_EQ(Parse(large, "a", "0"), "10");
  }
  Hook<void(std::size_t)>("quillet_test_set_kept_bytes_bound")(0);
  ASSERT_TRUE(Init());
}

#if !defined(__SANITIZE_ADDRESS__)
// Memory running out on the way into the engine (the text's conversion, Duktape's string of it) is said as
// such, keeps nothing, and the next jx_parse of the text parses and keeps it. The process's address space is
// capped for one call; the text is larger than any block the heap may have kept.
TEST_F(EngineTextPaths, ATextNotParsedForLackOfMemoryIsParsedAgain) {
  ASSERT_TRUE(Init());
  const std::size_t size = std::size_t(40) << 20;
  const std::string json = "{\"a\":[\"" + std::string(size, 'x') + "\"]}";
  ParameterSlots slots({json, std::string("a"), std::string("0"), std::string("out")});
  host_->SetVariable("out", "(untouched)");
  bool result = false;
  {
    const CappedAddressSpace cap(std::size_t(4) << 20);
    ASSERT_TRUE(cap.Applied());
    result = host_->Exec(action::kParse, slots);
  }
  EXPECT_TRUE(result);
  EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"not enough memory to run this action"});
  EXPECT_EQ(*Variable("out"), "(untouched)");
  EXPECT_FALSE(ParseIsKept());
  EXPECT_EQ(Parse(json, "a", "0").size(), size);
  EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{});
  EXPECT_TRUE(ParseIsKept());
  ASSERT_TRUE(Init());
}
#endif

// A stop for the time limit drops what was kept; the rest of that engine's life parses anew. Limit 1 second.
TEST_F(EngineTextPaths, AStoppedRunKeepsNothing) {
  const std::optional<std::string> old = platform::ReadEnvironmentVariable("QUILLET_SCRIPT_TIMEOUT");
  platform::WriteEnvironmentVariable("QUILLET_SCRIPT_TIMEOUT", "1");
  ASSERT_TRUE(Init());
  const std::string text = R"({"a":[10,20]})";
  EXPECT_EQ(Parse(text, "a", "1"), "20");
  EXPECT_TRUE(ParseIsKept());
  EXPECT_EQ(Parse(text, "a", "(function(){while(1){}})()"), "(untouched)");
  EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"the script ran longer than 1 second and was stopped"});
  EXPECT_FALSE(ParseIsKept());
  EXPECT_EQ(Parse(text, "a", "1"), "20");
  platform::WriteEnvironmentVariable("QUILLET_SCRIPT_TIMEOUT", old);
  ASSERT_TRUE(Init());
}

#endif

}  // namespace
