// Where the tree's small objects live: values, pairs and name-index nodes are carved front to back out of
// 64 KB chunks (Windows: of the system's virtual memory, see pool.cpp), and a chunk goes back to the heap when the last block carved from it is freed. A block can be
// freed on any thread and in any order; nothing is reused before its whole chunk is free, which is what makes
// carving a bare pointer bump. Under AddressSanitizer every block is a heap block of its own, so the
// sanitizer still sees each object's lifetime.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "runtime/checked_size.h"

namespace qjpool {

constexpr std::size_t kChunkSize = std::size_t(1) << 16;

#if defined(__SANITIZE_ADDRESS__)
#define QJPOOL_HEAP_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QJPOOL_HEAP_BLOCKS 1
#endif
#endif

struct ChunkHeader;

// The chunk a thread is carving from. Reading the thread's cursor costs a thread-local look-up, so a routine
// that makes many blocks (the reader) takes the reference once.
struct Cursor {
  char* next = nullptr;
  char* end = nullptr;
  ChunkHeader* chunk = nullptr;
  std::intptr_t handed = 0;  // blocks carved from `chunk` so far
  // Blocks freed on this thread and not yet taken off their chunk's count: freeing a tree gives back runs of
  // blocks of one chunk, and one atomic subtraction per run costs far less than one per block.
  ChunkHeader* freeing = nullptr;
  std::intptr_t freed = 0;
  // Whether the thread's end will hand the cursor back (Linux; the Windows path knows each cursor from its
  // first block on).
  bool watched = false;
};

Cursor& ThreadCursor() noexcept;

// Slow path: starts a new chunk (or gives a large block a chunk of its own) and carves from it.
void* AllocateSlow(Cursor& cursor, std::size_t size);

#ifdef QJPOOL_HEAP_BLOCKS
// Counts a heap block made (`made` true) or given back for HeldBytes.
void CountHeapBlock(void* p, bool made) noexcept;
#endif

// Blocks are aligned to 8 bytes, or to 16 on request: every chunk starts a block at a 16-byte boundary.
// Anything aligned beyond what `new` itself guarantees does not come from the pool.
constexpr std::size_t kBlockAlignment = 8;
constexpr std::size_t kMaxBlockAlignment = 16;
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ <= kMaxBlockAlignment,
              "classes aligned up to what new guarantees must find that alignment in the pool");

// What a block of `size` bytes for an object of unknown class must be aligned to: a class aligned to 16 has
// a size that is a multiple of 16, and every other class that is not over-aligned needs at most 8.
constexpr std::size_t AlignmentForSize(std::size_t size) noexcept {
  return size % kMaxBlockAlignment == 0 ? kMaxBlockAlignment : kBlockAlignment;
}

// `size` rounded up to the blocks' alignment. A size so near the top of the address space that rounding it, or
// adding the skip to a 16-byte boundary, would wrap around is memory that cannot be had: std::bad_alloc.
inline std::size_t Rounded(std::size_t size) {
  if (!runtime::SizeSumFits(size, kBlockAlignment - 1 + kMaxBlockAlignment)) throw std::bad_alloc();
  return (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
}

// A block of at least `size` bytes, aligned to `alignment` (8 or 16). Throws std::bad_alloc.
inline void* Allocate(Cursor& cursor, std::size_t size, std::size_t alignment = kBlockAlignment) {
#ifdef QJPOOL_HEAP_BLOCKS
  (void)cursor;
  (void)alignment;
  void* p = ::operator new(size);  // aligned to __STDCPP_DEFAULT_NEW_ALIGNMENT__
  CountHeapBlock(p, true);
  return p;
#else
  size = Rounded(size);
  // Bytes skipped to reach the alignment (the position is a multiple of 8 already); wasted until the chunk goes.
  const std::size_t skip =
      alignment > kBlockAlignment ? static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(cursor.next)) & (alignment - 1) : 0;
  if (static_cast<std::size_t>(cursor.end - cursor.next) >= skip + size) {
    char* p = cursor.next + skip;
    cursor.next = p + size;
    ++cursor.handed;
    return p;
  }
  return AllocateSlow(cursor, size);
#endif
}

inline void* Allocate(std::size_t size, std::size_t alignment = kBlockAlignment) {
  return Allocate(ThreadCursor(), size, alignment);
}

// Gives back a block from Allocate; null is ignored. The block's chunk learns of it when the thread next
// frees a block of another chunk, retires its chunk or ends, so at most one chunk per thread waits for that.
void Free(void* p) noexcept;

// Hands the block out `count` more times (a negative count takes back holds handed out so): each holder frees
// it once, and its chunk goes when every block and every hold of it has been freed. The caller holds the block
// while it does so, so the chunk is still there. Not under AddressSanitizer, where every block is a heap block
// with one owner (kSharesBlocks).
#ifdef QJPOOL_HEAP_BLOCKS
constexpr bool kSharesBlocks = false;
#else
constexpr bool kSharesBlocks = true;
void AddHolds(const void* block, std::intptr_t count) noexcept;
#endif

// For standard containers whose blocks should live in the pool (the element sequences of lists and objects).
// A sequence that grows leaves its old block behind until the block's chunk is free, never more than the
// sequence itself holds, since it grows by doubling.
template <typename T>
struct Allocator {
  using value_type = T;
  Allocator() noexcept = default;
  template <typename U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT: converting, as allocators are
  T* allocate(std::size_t n) { return static_cast<T*>(Allocate(runtime::CheckedSizeProduct(n, sizeof(T)))); }
  void deallocate(T* p, std::size_t) noexcept { Free(p); }
  friend bool operator==(const Allocator&, const Allocator&) noexcept { return true; }
};

// Where chunks come from and go to, for tests that must see every chunk or make one fail (take throws
// std::bad_alloc, or returns a block aligned to kChunkSize). Set once, at the start of the test program (a
// chunk made before then goes back where it came from); both null (the start) means the system's own:
// aligned heap blocks, or on Windows the system's virtual memory with a few spare chunks kept for reuse.
struct ChunkMemory {
  void* (*take)(std::size_t bytes);
  void (*give)(void* memory, std::size_t bytes) noexcept;
};
void SetChunkMemoryForTesting(ChunkMemory memory) noexcept;

// Bytes the pool holds from the system now, all threads together: the chunks in use (whole, however much of
// them is carved) and, on Windows, the spare chunks kept for reuse. Under AddressSanitizer, the heap blocks
// in use. What a caller that keeps trees between calls counts against its bound.
std::size_t HeldBytes() noexcept;

// Of HeldBytes, the spare chunks kept for reuse: a new tree takes them before it asks the system for more, so
// what it adds is the growth of the bytes in use, not of HeldBytes.
std::size_t SpareBytes() noexcept;

// Gives the spare chunks kept for reuse back to the system (Windows; elsewhere there are none).
void ReleaseSpareChunks() noexcept;

// Lets the calling thread's current chunk go (it is freed once its blocks are); the next block starts a new
// one. For measurements that want to see every chunk a piece of work needed.
void RetireThreadChunk() noexcept;

}  // namespace qjpool
