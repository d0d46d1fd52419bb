#include "plugin_fixture.h"

#include "platform/environment.h"
#include "plugin/action_numbers.h"

namespace {


class ScriptEngineActions : public PluginTest {
 protected:
  std::optional<std::string> Parse(const std::optional<std::string>& json, const std::string& field,
                                   const std::string& index) {
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kParse, {json, field, index, "out"}));
    return Variable("out");
  }

  std::optional<std::string> Stringify(const std::optional<std::string>& text) {
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kStringify, {text, "out"}));
    return Variable("out");
  }

  bool Init() { return Exec(action::kInit, {}); }
};

TEST_F(ScriptEngineActions, ParseReadsAnArrayElementOfAMember) {
  ASSERT_TRUE(Init());
  struct Case {
    const char* json;
    const char* field;
    const char* index;
    const char* stored;
  };
  const Case cases[] = {
      {R"({"a":[10,20]})", "a", "1", "20"},
      {R"({"a":["x","y"]})", "a", "0", "x"},
      {R"({"a":{"b":[5,6]}})", "a.b", "1", "6"},          // the field is member access
      {R"({"a":{"k":"v"}})", "a", "'k'", "v"},             // a quoted index reads a named member
      {R"({"a":[[1,2],{"o":1}]})", "a", "0", "1,2"},       // the engine's text for other values
      {R"({"a":[{"o":1}]})", "a", "0", "[object Object]"},
      {R"({"a":[1]})", "a", "5", "undefined"},
      {R"({"a":[1]})", "b", "0", ""},                      // indexing a missing member throws: no result
      {"not json at all", "a", "0", ""},
      {R"({"a":[1]})", "a", "0)", ""},                     // an index that does not compile
      {"{\"a\":[\"caf\xE9\"]}", "a", "0", "caf\xE9"},     // ANSI text goes through unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.json, c.field, c.index), c.stored) << c.json;
  EXPECT_TRUE(host_->TakeMessages().empty());
}

TEST_F(ScriptEngineActions, TheJsonTextArrivesExactlyWhateverItHolds) {
  ASSERT_TRUE(Init());
  struct Case {
    const char* description;
    const char* json;
    const char* index;
    const char* stored;
  };
  const Case cases[] = {
      {"an apostrophe", R"({"a":["it's"]})", "0", "it's"},
      {"escaped quotes", R"({"a":["say \"hi\""]})", "0", "say \"hi\""},
      {"a \\n escape", R"({"a":["l1\nl2"]})", "0", "l1\nl2"},
      {"an escaped backslash", R"({"a":["c:\\dir"]})", "0", "c:\\dir"},
      {"raw line breaks between tokens", "{\"a\":\r\n[1,\n2]}", "1", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.json, "a", c.index), c.stored) << c.description;
}

TEST_F(ScriptEngineActions, TextCraftedToBreakOutOfItsStringRunsNothing) {
  ASSERT_TRUE(Init());
  const std::string attacks[] = {
      "';globalThis.pwned=1;'",
      "'\n;globalThis.pwned=1;//",
      "\\';globalThis.pwned=1;//",
      "\xE2\x80\xA8';globalThis.pwned=1;//",  // bytes of U+2028 in UTF-8, each one an ANSI character
  };
  for (const std::string& attack : attacks) EXPECT_EQ(Parse(attack, "a", "0"), "") << attack;
  // The index stays an author-written expression, which is how this test looks inside the engine.
  EXPECT_EQ(Parse(R"({"a":[0,1]})", "a", "typeof pwned==='undefined'?0:1"), "0");
  EXPECT_EQ(Stringify("';globalThis.pwned=1;'"), "\"';globalThis.pwned=1;'\"");
  EXPECT_EQ(Parse(R"({"a":[0,1]})", "a", "typeof pwned==='undefined'?0:1"), "0");
}

TEST_F(ScriptEngineActions, StringifyStoresTheLiteralWithoutBackslashes) {
  ASSERT_TRUE(Init());
  struct Case {
    const char* text;
    const char* stored;
  };
  const Case cases[] = {
      {"abc", "\"abc\""},
      {"a\"b", "\"a\"b\""},
      {"a\tb", "\"atb\""},
      {"back\\slash", "\"backslash\""},
      {"it's", "\"it's\""},
      {"two\nlines", "\"twonlines\""},
      {"{\"k\":1}", "\"{\"k\":1}\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Stringify(c.text), c.stored) << c.text;
}

TEST_F(ScriptEngineActions, EmptyInputSaysNotJsonAndSetsNothing) {
  for (const auto& empty : {std::optional<std::string>(), std::optional<std::string>("")}) {
    EXPECT_EQ(Parse(empty, "a", "0"), "(untouched)");
    EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"not json"});
    EXPECT_EQ(Stringify(empty), "(untouched)");
    EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"not json"});
  }
}

TEST_F(ScriptEngineActions, ActionsBeforeAnyInitStartTheEngineThemselves) {
  EXPECT_EQ(Parse(R"({"a":[10,20]})", "a", "0"), "10");
  EXPECT_EQ(Stringify("x"), "\"x\"");
}

TEST_F(ScriptEngineActions, EachInitMakesAFreshEngine) {
  ASSERT_TRUE(Init());
  // An index with a side effect leaves a mark in the engine it runs in.
  EXPECT_EQ(Parse(R"({"a":[0,1]})", "a", "(globalThis.mark=1,0)"), "0");
  EXPECT_EQ(Parse(R"({"a":[0,1]})", "a", "typeof mark==='undefined'?0:1"), "1");
  ASSERT_TRUE(Init());
  EXPECT_EQ(Parse(R"({"a":[0,1]})", "a", "typeof mark==='undefined'?0:1"), "0");
  // Editing jx_init starts an engine as running it does, with no dialog.
  ParameterSlots none({});
  EXPECT_EQ(Parse(R"({"a":[0,1]})", "a", "(globalThis.mark=1,0)"), "0");
  EXPECT_TRUE(host_->Edit(action::kInit, none));
  EXPECT_EQ(Parse(R"({"a":[0,1]})", "a", "typeof mark==='undefined'?0:1"), "0");
}

// Programs run with the limit that QUILLET_SCRIPT_TIMEOUT set when the engine started: here 1 second.
class ScriptTimeLimit : public ScriptEngineActions {
 protected:
  static constexpr const char* kSetting = "QUILLET_SCRIPT_TIMEOUT";

  void SetUp() override {
    ScriptEngineActions::SetUp();
    old_ = platform::ReadEnvironmentVariable(kSetting);
    platform::WriteEnvironmentVariable(kSetting, "1");
    ASSERT_TRUE(Init());
  }

  void TearDown() override {
    platform::WriteEnvironmentVariable(kSetting, old_);
    Init();  // later tests get an engine with the limit of their own setting
    ScriptEngineActions::TearDown();
  }

  std::optional<std::string> old_;
};

TEST_F(ScriptTimeLimit, EndlessProgramsAreStoppedAndTheNextActionWorks) {
  struct Case {
    const char* description;
    const char* field;
    const char* index;
  };
  const Case cases[] = {
      {"an endless loop", "a", "(function(){while(1){}})()"},
      {"an endless tail recursion", "a[(function f(){return f()})()]", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(R"({"a":[10,20]})", c.field, c.index), "(untouched)") << c.description;
    EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"the script ran longer than 1 second and was stopped"})
        << c.description;
    // No new jx_init: the engine goes on.
    EXPECT_EQ(Parse(R"({"a":[10,20]})", "a", "1"), "20") << c.description;
    EXPECT_EQ(Stringify("x"), "\"x\"") << c.description;
  }
}

TEST_F(ScriptTimeLimit, LongRunsThatFinishInTimeStoreTheirResult) {
  // Each run takes most of the limit, together they take longer than it: the limit is per run.
  const char* const busy = "(function(){var end=Date.now()+600;while(Date.now()<end){}return 1})()";
  for (int run = 0; run < 2; ++run) EXPECT_EQ(Parse(R"({"a":[10,20]})", "a", busy), "20") << "run " << run;
  EXPECT_TRUE(host_->TakeMessages().empty());
}

}  // namespace
