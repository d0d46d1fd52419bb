#include "process_heap.h"

#include <atomic>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(QUILLET_FUZZ)
#define QUILLET_COUNT_PROCESS_HEAP 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef QUILLET_COUNT_PROCESS_HEAP
#endif
#endif

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_large{0};
std::atomic<std::size_t> g_largeBytes{0};

}  // namespace

namespace processheap {

std::int64_t LiveBytes() noexcept { return g_live.load(); }
std::int64_t LiveLargeBlocks() noexcept { return g_large.load(); }
void SetLargeBlockBytes(std::size_t bytes) noexcept {
  g_large = 0;  // blocks made before do not count, nor do they when given back (below)
  g_largeBytes = bytes;
}

}  // namespace processheap

#if defined(QUILLET_COUNT_PROCESS_HEAP)
#include <malloc.h>

#include <cerrno>

bool processheap::Available() noexcept { return true; }

// The C library's allocator under its own names; ours in front of it under the standard ones. The
// executable's definitions come first in symbol lookup, so the libraries it loads allocate through these.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// A large block made before SetLargeBlockBytes may be given back after it: it is told apart by a count that
// never goes below zero, which is enough for tests that look at blocks made after setting the size.
void CountSize(std::size_t usable, int sign) noexcept {
  g_live.fetch_add(sign * std::int64_t(usable), std::memory_order_relaxed);
  const std::size_t large = g_largeBytes.load(std::memory_order_relaxed);
  if (large != 0 && usable >= large) {
    if (sign > 0) {
      g_large.fetch_add(1, std::memory_order_relaxed);
    } else {
      std::int64_t now = g_large.load(std::memory_order_relaxed);
      while (now > 0 && !g_large.compare_exchange_weak(now, now - 1, std::memory_order_relaxed)) {
      }
    }
  }
}

void Count(void* p, int sign) noexcept {
  if (p != nullptr) CountSize(malloc_usable_size(p), sign);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  Count(p, 1);
  return p;
}

void free(void* p) {
  Count(p, -1);
  __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  Count(p, 1);
  return p;
}

void* realloc(void* p, std::size_t size) {
  if (p == nullptr) return malloc(size);
  const std::size_t before = malloc_usable_size(p);
  void* q = __libc_realloc(p, size);
  if (q == nullptr && size != 0) return nullptr;  // the old block stays
  CountSize(before, -1);
  Count(q, 1);
  return q;
}

void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  Count(p, 1);
  return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(std::size_t size) { return memalign(4096, size); }

}  // extern "C"
#else
bool processheap::Available() noexcept { return false; }
#endif
