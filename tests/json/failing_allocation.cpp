/*
 * Replaces the global operator new and delete so that a test can make the nth allocation on a
 * thread fail, and can count the pool's chunks. FailAt arms a thread-local countdown. Every
 * operator goes through TakeOrNull, which yields null when the countdown reaches zero; the
 * throwing forms turn that null into std::bad_alloc. Blocks aligned to qjpool::kChunkSize are
 * counted when taken and when given back. A static initializer routes the pool's chunk memory
 * through these operators.
 */
#include "failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "json/detail/pool.h"

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

// Allocations left before the failing one on this thread; 0 when none is to fail.
thread_local long t_countdown = 0;
thread_local bool t_fired = false;
std::atomic<long> g_chunksLive{0};

// With a countdown of 0 nothing fails. With nth = 3 the countdown goes 3→2 and 2→1 without
// failing, then 1→0 fails. After that it stays at 0, so later calls succeed.
bool FailsNow() noexcept {
  if (t_countdown == 0 || --t_countdown != 0) return false;
  t_fired = true;
  return true;
}

void* TakeOrNull(std::size_t size, std::size_t alignment) noexcept {
  if (FailsNow()) return nullptr;
  // A zero-size request still needs a distinct non-null block. A null from malloc(0) would read as
  // a failure.
  if (size == 0) size = 1;
  void* p = nullptr;
  // Only over-aligned blocks are counted, and only on this path.
  if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    p = std::malloc(size);
  } else {
#if defined(_WIN32)
    // Blocks from _aligned_malloc must go back through _aligned_free, so GiveAligned repeats this
    // branch.
    p = _aligned_malloc(size, alignment);
#else
    if (posix_memalign(&p, alignment, size) != 0) p = nullptr;
#endif
    if (p != nullptr && alignment == qjpool::kChunkSize) g_chunksLive.fetch_add(1, std::memory_order_relaxed);
  }
  return p;
}

void* Take(std::size_t size, std::size_t alignment) {
  void* p = TakeOrNull(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Give(void* p) noexcept { std::free(p); }

void GiveAligned(void* p, std::size_t alignment) noexcept {
  if (p == nullptr) return;
  // This mirrors TakeOrNull: plain alignment came from malloc and was never counted.
  if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return std::free(p);
  // This matches the increment made when the chunk was taken.
  if (alignment == qjpool::kChunkSize) g_chunksLive.fetch_sub(1, std::memory_order_relaxed);
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

constexpr std::size_t kPlain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// The pool's chunks come through the operators below in every build (Windows would take them from its virtual
// memory), so that they are counted and fail on request like every other block.
void* TakeChunk(std::size_t bytes) { return Take(bytes, qjpool::kChunkSize); }
void GiveChunk(void* memory, std::size_t) noexcept { GiveAligned(memory, qjpool::kChunkSize); }

// Runs during static initialization, so the pool uses these functions before any test starts.
const bool chunksThroughTheOperators = [] {
  qjpool::SetChunkMemoryForTesting({&TakeChunk, &GiveChunk});
  return true;
}();

}  // namespace

namespace failing_allocation {

FailAt::FailAt(long nth) noexcept {
  // Clears the flag before arming, so Fired reports only this FailAt.
  t_fired = false;
  t_countdown = nth;
}
// Disarms even when the failure was never reached, so later allocations succeed.
FailAt::~FailAt() { t_countdown = 0; }
bool FailAt::Fired() const noexcept { return t_fired; }

long ChunksLive() noexcept { return g_chunksLive.load(std::memory_order_relaxed); }

}  // namespace failing_allocation

// Throwing forms fail through Take with std::bad_alloc. The nothrow forms below return the null
// from TakeOrNull.
void* operator new(std::size_t size) { return Take(size, kPlain); }
void* operator new[](std::size_t size) { return Take(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t al) { return Take(size, std::size_t(al)); }
void* operator new[](std::size_t size, std::align_val_t al) { return Take(size, std::size_t(al)); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return TakeOrNull(size, std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return TakeOrNull(size, std::size_t(al));
}
// Size arguments are ignored, because malloc blocks are freed by pointer alone.
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
// The alignment chooses between free and the aligned release, and decides whether a chunk is
// uncounted.
void operator delete(void* p, std::align_val_t al) noexcept { GiveAligned(p, std::size_t(al)); }
void operator delete[](void* p, std::align_val_t al) noexcept { GiveAligned(p, std::size_t(al)); }
void operator delete(void* p, std::size_t, std::align_val_t al) noexcept { GiveAligned(p, std::size_t(al)); }
void operator delete[](void* p, std::size_t, std::align_val_t al) noexcept { GiveAligned(p, std::size_t(al)); }
void operator delete(void* p, std::align_val_t al, const std::nothrow_t&) noexcept { GiveAligned(p, std::size_t(al)); }
void operator delete[](void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  GiveAligned(p, std::size_t(al));
}
