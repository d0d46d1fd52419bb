// The time limit on runs: a run that overruns is stopped however it tries to go on, every run gets the whole
// limit from its own start, and the context stays usable.
#include "fixture.h"

namespace ondrix_test {
namespace {

// A program that runs for about `ms` milliseconds of wall-clock time and then gives "done".
std::u16string BusyFor(int ms) {
  return Widen("var end = Date.now() + " + std::to_string(ms) + "; while (Date.now() < end) {} 'done'");
}

TEST_F(Engine, RunsLongerThanTheLimitAreStopped) {
  ASSERT_EQ(ondrix_set_time_limit(isolate_, 200), 1);
  const FailingCase cases[] = {
      {"endless loop", u"(function () { while (1) {} })()"},
      {"endless tail recursion", u"(function f() { return f(); })()"},
      {"catching the stop and looping on", u"for (;;) { try { for (;;) {} } catch (e) {} }"},
      {"looping on from a finally", u"for (;;) { try { for (;;) {} } finally { continue; } }"},
      {"endless conversion of the result", u"({toString: function () { for (;;) {} }})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.source), std::nullopt) << c.what;
    EXPECT_EQ(ondrix_eval_timed_out(), 1) << c.what;
    EXPECT_EQ(ondrix_eval_out_of_memory(), 0) << c.what;
    EXPECT_EQ(Take(ondrix_eval_error()), std::nullopt) << c.what << ": a stop is told by ondrix_eval_timed_out";
    EXPECT_EQ(Eval(u"'still usable'"), u"still usable") << c.what;
    EXPECT_EQ(ondrix_eval_timed_out(), 0) << c.what << ": the next run starts afresh";
  }
  const std::u16string endless = u"(function (t) { while (t) {} })";
  EXPECT_EQ(Take(ondrix_eval_call_asstr(nullptr, nullptr, endless.c_str(), u"x", 1)), std::nullopt);
  EXPECT_EQ(ondrix_eval_timed_out(), 1) << "a call with a text is a run too";

  // What a failed program threw is made text within a limit of its own: an endless conversion is stopped, the
  // failure stays a failure (not a stop) and has no text to tell.
  EXPECT_EQ(Eval(u"throw {toString: function () { for (;;) {} }}"), std::nullopt);
  EXPECT_EQ(ondrix_eval_timed_out(), 0);
  EXPECT_EQ(Take(ondrix_eval_error()), std::nullopt);
  EXPECT_EQ(Eval(u"'still usable'"), u"still usable");

  // Reading a property runs script as well, and is limited as well.
  EXPECT_EQ(Eval(u"var trap = {toString: function () { for (;;) {} }}; 'set'"), u"set");
  V8Object global = v8_global_object(context_);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(Take(v8_object_get_string_field(global, u"trap")), std::nullopt);
  v8_destroy_object(global);
  EXPECT_EQ(Eval(u"'still usable'"), u"still usable");
}

TEST_F(Engine, EachRunHasTheWholeLimitFromItsStart) {
  ASSERT_EQ(ondrix_set_time_limit(isolate_, 600), 1);
  // Together far longer than the limit, each one well within it.
  for (int run = 0; run < 4; ++run) {
    EXPECT_EQ(Eval(BusyFor(250)), u"done") << "run " << run;
    EXPECT_EQ(ondrix_eval_timed_out(), 0) << "run " << run;
  }
}

TEST_F(Engine, ALimitOfZeroIsNoLimit) {
  ASSERT_EQ(ondrix_set_time_limit(isolate_, 100), 1);
  ASSERT_EQ(ondrix_set_time_limit(isolate_, 0), 1);
  EXPECT_EQ(Eval(BusyFor(300)), u"done");
  EXPECT_EQ(ondrix_set_time_limit(reinterpret_cast<V8Isolate>(context_), 100), 0) << "not an isolate";
}

}  // namespace
}  // namespace ondrix_test
