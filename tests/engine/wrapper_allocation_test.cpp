// Every wrapper that receives an object handle from the engine library owns it from the moment it arrives: with
// the 1st, 2nd, 3rd... allocation of the call failing until it runs through, no failed call leaves a handle
// open (one would pin its script object, a whole parsed document say, for the engine's life).
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/byte_forms.h"
#include "engine/v8.h"
#include "platform/cp1252.h"
#include "tests/json/failing_allocation.h"

namespace {

struct FailureRun {
  long nth = 0;
  bool fired = false;
  bool made = false;
  int handlesAfter = 0;
};

// Runs `make` with its 1st, 2nd... allocation failing until it runs through and records every run; the
// handles are counted after the made reference went.
std::vector<FailureRun> RunWithEachAllocationFailing(const std::function<Iv8ObjectPtr()>& make) {
  std::vector<FailureRun> runs;
  runs.reserve(64);  // nothing of the record may allocate while a failure is armed
  for (long nth = 1; nth < 64; ++nth) {
    FailureRun run;
    run.nth = nth;
    {
      const failing_allocation::FailAt failing(nth);
      try {
        Iv8ObjectPtr made = make();
        run.made = static_cast<bool>(made);
      } catch (const std::bad_alloc&) {
      }
      run.fired = failing.Fired();
    }
    run.handlesAfter = ondrix_debug_live_handles();
    runs.push_back(run);
    if (!run.fired) break;
  }
  return runs;
}

void ExpectNoHandleLeftByAFailure(const char* what, const std::vector<FailureRun>& runs, int base) {
  ASSERT_FALSE(runs.empty());
  ASSERT_FALSE(runs.back().fired) << what << ": never ran through";
  EXPECT_TRUE(runs.back().made) << what << ": made nothing once every allocation succeeded";
  EXPECT_GE(runs.size(), 2u) << what << ": no allocation to fail";
  // A failure may end the call (bad_alloc, or no object) or be absorbed by the engine library on the way.
  for (const FailureRun& run : runs) {
    EXPECT_EQ(run.handlesAfter, base) << what << ", allocation " << run.nth << " failing";
  }
}

class WrapperAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    v8_init();
    ASSERT_EQ(ondrix_debug_live_handles(), 0);
  }
  void TearDown() override { EXPECT_EQ(ondrix_debug_live_handles(), 0) << "a handle outlived its engine"; }
};

TEST_F(WrapperAllocation, TheEnginesObjectsLeaveNoHandleWhenTheirWrapperCannotBeMade) {
  Tv8Engine engine;
  engine.enter();
  const TByteForms forms = ByteFormsOf(platform::cp1252::kUnits);
  Tv8ObjectTemplate objectTemplate(1);
  int field = 0;
  const int base = ondrix_debug_live_handles();
  const struct {
    const char* what;
    std::function<Iv8ObjectPtr()> make;
  } cases[] = {
      {"GlobalObject", [&] { return engine.GlobalObject(); }},
      {"EvalCallBytesAsObject",
       [&] { return engine.EvalCallBytesAsObject(u"(function (t) { return JSON.parse(t); })", "{\"a\":[1]}", forms); }},
      {"CreateInstance", [&] { return objectTemplate.CreateInstance(&field); }},
  };
  for (const auto& c : cases) ExpectNoHandleLeftByAFailure(c.what, RunWithEachAllocationFailing(c.make), base);
  engine.leave();
}

// A native function that takes its receiver with every allocation failing in turn.
void TakeReceiverWithEachAllocationFailing(V8FunctionCallbackInfo raw) {
  auto* runs = static_cast<std::vector<FailureRun>*>(v8_FunctionCallbackInfo_data(raw));
  *runs = RunWithEachAllocationFailing([raw] { return Tv8CallbackInfo(raw).This(); });
}

TEST_F(WrapperAllocation, ACallsReceiverLeavesNoHandleWhenItsWrapperCannotBeMade) {
  Tv8Engine engine;
  std::vector<FailureRun> runs;
  ASSERT_TRUE(engine.RegisterNativeFunction("takeReceiver", TakeReceiverWithEachAllocationFailing, &runs));
  const int base = ondrix_debug_live_handles();
  engine.eval(u"takeReceiver.call({})");
  ExpectNoHandleLeftByAFailure("This", runs, base);
}

}  // namespace
