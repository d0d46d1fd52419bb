/*
 * Checks how the script time limit is read and enforced. ParseScriptTimeLimit turns a setting into
 * whole seconds, and ScriptTimeLimitSeconds reads that setting from the environment variable named
 * by kScriptTimeLimitVariable. EScriptTimeout carries the limit and its message. An engine made
 * while the setting is 1 must stop endless scripts with that exception through each of its eval
 * entry points, and must still evaluate normally afterwards.
 */
#include "engine/script_time_limit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/byte_forms.h"
#include "engine/v8.h"
#include "platform/cp1252.h"
#include "platform/environment.h"

namespace {

// Sets QUILLET_SCRIPT_TIMEOUT for one test and puts the old setting back.
class ScopedTimeLimitSetting {
 public:
  // The old value is read in the initializer, before anything is written, so the destructor can
  // put back exactly what was there, including an unset variable.
  explicit ScopedTimeLimitSetting(const std::optional<std::string>& value)
      : old_(platform::ReadEnvironmentVariable(kScriptTimeLimitVariable)) {
    platform::WriteEnvironmentVariable(kScriptTimeLimitVariable, value);
  }
  ~ScopedTimeLimitSetting() { platform::WriteEnvironmentVariable(kScriptTimeLimitVariable, old_); }
  // Copying is deleted so that only one object ever restores the setting.
  ScopedTimeLimitSetting(const ScopedTimeLimitSetting&) = delete;
  ScopedTimeLimitSetting& operator=(const ScopedTimeLimitSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

// 2147482 is kept as given, while 2147483 and anything larger read as kMaxScriptTimeLimitSeconds.
// Surrounding blanks and leading zeros are accepted; any sign, fraction, unit or inner blank falls
// back to 30.
TEST(ScriptTimeLimit, SettingsReadAsWholeSecondsOrTheDefault) {
  const struct {
    const char* setting;
    std::int32_t seconds;
  } cases[] = {
      {"1", 1},
      {"45", 45},
      {" 7\t", 7},
      {"007", 7},
      {"0", 0},  // no limit
      {"2147482", 2147482},
      {"2147483", kMaxScriptTimeLimitSeconds},
      {"99999999999999999999", kMaxScriptTimeLimitSeconds},
      // Not a whole number of seconds: the default stays, rather than no limit.
      {"", 30},
      {"  ", 30},
      {"-1", 30},
      {"+5", 30},
      {"1.5", 30},
      {"30s", 30},
      {"1 0", 30},
      {"none", 30},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseScriptTimeLimit(c.setting), c.seconds) << '"' << c.setting << '"';
}

TEST(ScriptTimeLimit, TheEnvironmentSetsIt) {
  {
    // The inner block ends the unset scope, restoring the old value, before the next setting is
    // written.
    const ScopedTimeLimitSetting unset(std::nullopt);
    EXPECT_EQ(ScriptTimeLimitSeconds(), kDefaultScriptTimeLimitSeconds);
  }
  const ScopedTimeLimitSetting set("12");
  EXPECT_EQ(ScriptTimeLimitSeconds(), 12);
}

TEST(ScriptTimeLimit, MessageNamesTheLimit) {
  EXPECT_STREQ(EScriptTimeout(30).what(), "the script ran longer than 30 seconds and was stopped");
  // The message must use the singular for a one-second limit.
  EXPECT_STREQ(EScriptTimeout(1).what(), "the script ran longer than 1 second and was stopped");
}

// An engine takes the limit set when it is made; a stopped run throws and the engine goes on.
TEST(ScriptTimeLimit, EngineStopsOverlongRunsAndStaysUsable) {
  v8_init();
  const ScopedTimeLimitSetting set("1");
  Tv8Engine engine;
  EXPECT_EQ(engine.TimeLimitSeconds(), 1);
  // Both a busy loop and an unbounded self call must end with EScriptTimeout.
  const std::u16string_view endless[] = {u"(function(){while(1){}})()", u"(function f(){return f()})()"};
  for (const std::u16string_view code : endless) {
    try {
      engine.eval(code);
      ADD_FAILURE() << "the endless program was not stopped";
    } catch (const EScriptTimeout& stopped) {
      EXPECT_EQ(stopped.Seconds(), 1);
    }
    // Checked after every stop, so each stopped run leaves the engine usable.
    EXPECT_EQ(engine.eval(u"6 * 7"), u"42");
  }
  EXPECT_THROW(engine.EvalCall(u"(function (t) { for (;;) {} })", u"text"), EScriptTimeout);
  EXPECT_EQ(engine.EvalCall(u"(function (t) { return t + '!'; })", u"text"), u"text!");
  EXPECT_EQ(engine.EvalCall(u"42", u"text"), u"") << "nothing to call: no result, as eval of a failing program";
  // The calls with bytes and with a kept object stop alike.
  const TByteForms forms = ByteFormsOf(platform::cp1252::kUnits);
  EXPECT_THROW(engine.EvalCallBytes(u"(function (t) { for (;;) {} })", "text", forms), EScriptTimeout);
  EXPECT_THROW(engine.EvalCallBytesAsObject(u"(function (t) { for (;;) {} })", "text", forms), EScriptTimeout);
  // Keeps the returned array so that EvalCallObject can hand it to the next programs.
  const Iv8ObjectPtr kept = engine.EvalCallBytesAsObject(u"(function (t) { return [t]; })", "text", forms);
  ASSERT_TRUE(kept);
  EXPECT_THROW(engine.EvalCallObject(u"(function (k) { for (;;) {} })", *kept), EScriptTimeout);
  EXPECT_EQ(engine.EvalCallObject(u"(function (k) { return k[0] + '!'; })", *kept), u"text!");
  EXPECT_FALSE(engine.EvalCallBytesAsObject(u"(function (t) { return t; })", "text", forms)) << "no object";
  EXPECT_FALSE(engine.EvalCallBytesAsObject(u"(function (t) { throw t; })", "text", forms)) << "no result";
}

}  // namespace
