// Memory that runs out on request. The json test program replaces the global operator new and delete
// (failing_allocation.cpp); every block the library makes goes through them: the pool's chunks (which it
// routes there on every system), and under
// AddressSanitizer, where the pool hands out heap blocks, every single block.
#pragma once

#include <cstddef>

namespace failing_allocation {

// While one exists, the `nth` allocation made on this thread from then on throws std::bad_alloc (a nothrow
// form yields null); only that one, the ones before and after succeed.
class FailAt {
 public:
  explicit FailAt(long nth) noexcept;
  ~FailAt();
  FailAt(const FailAt&) = delete;
  FailAt& operator=(const FailAt&) = delete;

  // Whether the failing allocation was reached.
  bool Fired() const noexcept;
};

// Blocks taken from operator new with the pool's chunk alignment and not given back yet: the pool's chunks.
long ChunksLive() noexcept;

}  // namespace failing_allocation
