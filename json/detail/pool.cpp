#include "json/detail/pool.h"

#include <new>

namespace qjpool {

// At the start of every chunk. While a thread still carves from the chunk, `live` holds kCarving less the
// blocks freed so far; when the thread moves on it adds the blocks it carved, so from then on `live` is the
// number of blocks still in use and whoever brings it to zero frees the chunk.
struct alignas(16) ChunkHeader {
  std::atomic<std::intptr_t> live;
  std::size_t bytes;
};

namespace {

constexpr std::intptr_t kCarving = std::intptr_t(1) << 30;
constexpr std::size_t kHeader = sizeof(ChunkHeader);
static_assert(kHeader % kMaxBlockAlignment == 0, "a chunk's first block must have the pool's largest alignment");
// Blocks above this size get a chunk of their own instead of wasting the rest of the current one.
constexpr std::size_t kLargeBlock = kChunkSize / 8;

ChunkHeader* NewChunk(std::size_t bytes, std::intptr_t live) {
  void* memory = ::operator new(bytes, std::align_val_t(kChunkSize));
  return new (memory) ChunkHeader{{live}, bytes};
}

void FreeChunk(ChunkHeader* chunk) noexcept {
  chunk->~ChunkHeader();
  ::operator delete(static_cast<void*>(chunk), std::align_val_t(kChunkSize));
}

void Settle(ChunkHeader* chunk, std::intptr_t change) noexcept {
  if (chunk->live.fetch_add(change, std::memory_order_acq_rel) + change == 0) FreeChunk(chunk);
}

void FlushFreed(Cursor& cursor) noexcept {
  ChunkHeader* chunk = cursor.freeing;
  if (chunk == nullptr) return;
  const std::intptr_t freed = cursor.freed;
  cursor.freeing = nullptr;
  cursor.freed = 0;
  Settle(chunk, -freed);
}

void Retire(Cursor& cursor) noexcept {
  ChunkHeader* chunk = cursor.chunk;
  if (chunk == nullptr) return;
  const std::intptr_t settle = cursor.handed - kCarving;
  cursor.chunk = nullptr;
  cursor.next = nullptr;
  cursor.end = nullptr;
  cursor.handed = 0;
  Settle(chunk, settle);
}

}  // namespace

Cursor& ThreadCursor() noexcept {
  // Trivially destructible on purpose: a destructor registered per thread would have to outlive the plug-in's
  // unloading. A thread that ends leaves its last chunk to its blocks (and at most one chunk behind).
  static thread_local Cursor cursor;
  return cursor;
}

void* AllocateSlow(Cursor& cursor, std::size_t size) {
  if (size > kLargeBlock) {
    if (size > std::size_t(-1) - kChunkSize) throw std::bad_alloc();
    ChunkHeader* own = NewChunk(kHeader + size, 1);
    return reinterpret_cast<char*>(own) + kHeader;
  }
  ChunkHeader* fresh = NewChunk(kChunkSize, kCarving);
  Retire(cursor);
  cursor.chunk = fresh;
  cursor.next = reinterpret_cast<char*>(fresh) + kHeader + size;
  cursor.end = reinterpret_cast<char*>(fresh) + kChunkSize;
  cursor.handed = 1;
  return reinterpret_cast<char*>(fresh) + kHeader;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
#ifdef QJPOOL_HEAP_BLOCKS
  ::operator delete(p);
#else
  auto* chunk = reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunkSize - 1));
  Cursor& cursor = ThreadCursor();
  if (cursor.freeing != chunk) {
    FlushFreed(cursor);
    cursor.freeing = chunk;
  }
  ++cursor.freed;
#endif
}

void RetireThreadChunk() noexcept {
  Cursor& cursor = ThreadCursor();
  FlushFreed(cursor);
  Retire(cursor);
}

}  // namespace qjpool
