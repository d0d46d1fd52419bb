// Native stack guards for Duktape, so that deep recursion ends in a RangeError that the script can catch
// instead of the process dying on a host's 1 MB stack:
// - the check that Duktape runs at every call, regular expression step and JSON nesting level answers "near
//   the end" once less than a margin of the thread's stack is left;
// - the compiler has no such check, only a nesting limit that it reads when a compilation starts; that limit
//   is made to fit the stack that is left at that moment.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "ondrix/duktape_hooks.h"

namespace {

// What Duktape needs to build and throw the RangeError, and to unwind through a few frames, once the check
// has fired; generous so that a host's own handlers still have room.
constexpr std::uintptr_t kMargin = std::uintptr_t{256} * 1024;

// The lowest address that a frame may use on this thread; 1 when the bounds are unknown (no check then).
thread_local std::uintptr_t t_floor = 0;

std::uintptr_t FindFloor(std::uintptr_t here) {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
#if defined(_WIN32)
  MEMORY_BASIC_INFORMATION info{};
  // Any address of this frame serves: the stack is one reservation, and its committed part runs from the
  // frame (this one, the caller's above it) up to the stack's top.
  if (VirtualQuery(&info, &info, sizeof info) != 0) {
    low = reinterpret_cast<std::uintptr_t>(info.AllocationBase);
    high = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
  }
#else
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
      low = reinterpret_cast<std::uintptr_t>(addr);
      high = low + size;
    }
    pthread_attr_destroy(&attr);
  }
#endif
  if (low == 0 || high <= low || here < low || here > high) return 1;
  // Small stacks keep at least half of themselves usable.
  const std::uintptr_t margin = (high - low) / 2 < kMargin ? (high - low) / 2 : kMargin;
  return low + margin;
}

// The most stack that one level of compiler nesting takes (nested function declarations are the worst),
// measured on our builds with room to spare.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uintptr_t kCompilerLevelBytes = 2600;
#elif defined(__OPTIMIZE__)
constexpr std::uintptr_t kCompilerLevelBytes = 640;
#else
constexpr std::uintptr_t kCompilerLevelBytes = 1600;
#endif

// Duktape's own nesting limit for the compiler.
constexpr int kCompilerLimit = 2500;

std::uintptr_t Floor(std::uintptr_t here) {
  if (t_floor == 0) t_floor = FindFloor(here);
  return t_floor;
}

}  // namespace

extern "C" int ondrix_native_stack_check(void) {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here < Floor(here) ? 1 : 0;
}

extern "C" int ondrix_compiler_recursion_limit(void) {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t floor = Floor(here);
  if (floor == 1) return kCompilerLimit;
  if (here <= floor) return 0;
  const std::uintptr_t levels = (here - floor) / kCompilerLevelBytes;
  return levels < static_cast<std::uintptr_t>(kCompilerLimit) ? static_cast<int>(levels) : kCompilerLimit;
}
