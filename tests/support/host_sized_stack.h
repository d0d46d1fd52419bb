// Runs work on a stack of the size a host's user-interface thread has on Windows, 1 MB, so that deep input
// shows what it would do inside the authoring application. A Windows test program whose main thread already
// has that size (set at link time) runs the work right there; otherwise it goes to a thread of that size.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include <pthread.h>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace test_support {

inline constexpr std::size_t kHostStackBytes = 1024 * 1024;

inline void OnHostSizedStack(const std::function<void()>& work) {
#if defined(_WIN32)
  MEMORY_BASIC_INFORMATION stack{};
  VirtualQuery(&stack, &stack, sizeof stack);
  const auto top = reinterpret_cast<std::uintptr_t>(stack.BaseAddress) + stack.RegionSize;
  if (top - reinterpret_cast<std::uintptr_t>(stack.AllocationBase) <= kHostStackBytes) {
    work();
    return;
  }
#endif
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kHostStackBytes);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace test_support
