// The time limit of script runs: setting it, starting a run's clock, and Duktape's question whether time is up.
#include "ondrix/time_limit.h"

#include <chrono>

#include "ondrix/duktape_hooks.h"
#include "ondrix/state.h"

namespace ondrix {
namespace {

std::int64_t NowNs() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void StartRunClock(Isolate* iso) noexcept {
  iso->timed_out = false;
  if (iso->time_limit_ms > 0) iso->deadline_ns = NowNs() + std::int64_t{iso->time_limit_ms} * 1000000;
}

}  // namespace ondrix

// Called by Duktape's executor with the heap's user data, our isolate. Cheap when there is no limit, and
// otherwise one clock read per check.
extern "C" int ondrix_exec_timeout_check(void* udata) {
  auto* iso = static_cast<ondrix::Isolate*>(udata);
  if (iso == nullptr || iso->time_limit_ms <= 0) return 0;
  if (!iso->timed_out && ondrix::NowNs() >= iso->deadline_ns) iso->timed_out = true;
  return iso->timed_out ? 1 : 0;
}

extern "C" int32_t ondrix_set_time_limit(V8Isolate isolate, int32_t milliseconds) {
  ondrix::Isolate* iso = isolate != nullptr ? ondrix::AsIsolate(isolate) : ondrix::EnteredIsolate();
  if (iso == nullptr) return 0;
  iso->time_limit_ms = milliseconds > 0 ? milliseconds : 0;
  return 1;
}
