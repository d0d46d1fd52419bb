#include "json/detail/pool.h"

#include <cstddef>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>
#else
#include <pthread.h>
#endif

namespace qjpool {

// At the start of every chunk. While a thread still carves from the chunk, `live` holds kCarving less the
// blocks freed so far; when the thread moves on it adds the blocks it carved, so from then on `live` is the
// number of blocks still in use and whoever brings it to zero frees the chunk.
struct alignas(16) ChunkHeader {
  std::atomic<std::intptr_t> live;
  std::size_t bytes;
  // Where the chunk goes back to: the test's memory when it came from there (chunks made before a test
  // program set its memory, by its static data, keep the system's).
  void (*give)(void* memory, std::size_t bytes) noexcept;
};

namespace {

constexpr std::intptr_t kCarving = std::intptr_t(1) << 30;
constexpr std::size_t kHeader = sizeof(ChunkHeader);
static_assert(kHeader % kMaxBlockAlignment == 0, "a chunk's first block must have the pool's largest alignment");
// Blocks above this size get a chunk of their own instead of wasting the rest of the current one.
constexpr std::size_t kLargeBlock = kChunkSize / 8;

ChunkMemory g_testChunkMemory{nullptr, nullptr};

#if defined(_WIN32)
// Windows: chunks straight from the system's virtual memory, whose 64 KB granularity is the chunk size, so a
// chunk costs its own 64 KB (an aligned heap block would take twice that). Chunks of the standard size that
// are freed wait in a stack for the next ones made, up to kSpareChunks of them: reading one large document
// after another then takes the pages it used before, where fresh ones would be mapped and zeroed each time.
constexpr std::size_t kSpareChunks = 128;  // 8 MB

class SpareChunks {
 public:
  SpareChunks() noexcept { InitializeSRWLock(&lock_); }
  // The spares go back to the system when the library unloads; chunks freed after that go back at once.
  ~SpareChunks() {
    AcquireSRWLockExclusive(&lock_);
    closed_ = true;
    while (count_ > 0) VirtualFree(spare_[--count_], 0, MEM_RELEASE);
    ReleaseSRWLockExclusive(&lock_);
  }
  SpareChunks(const SpareChunks&) = delete;
  SpareChunks& operator=(const SpareChunks&) = delete;

  void* Take() noexcept {
    void* chunk = nullptr;
    AcquireSRWLockExclusive(&lock_);
    if (count_ > 0) chunk = spare_[--count_];
    ReleaseSRWLockExclusive(&lock_);
    return chunk;
  }
  bool Keep(void* chunk) noexcept {
    AcquireSRWLockExclusive(&lock_);
    const bool kept = !closed_ && count_ < kSpareChunks;
    if (kept) spare_[count_++] = chunk;
    ReleaseSRWLockExclusive(&lock_);
    return kept;
  }

 private:
  SRWLOCK lock_;
  bool closed_ = false;
  std::size_t count_ = 0;
  void* spare_[kSpareChunks];
};

// Made before the cursors' slots below and so gone after them: the chunks that the slots' end frees still
// find it.
SpareChunks spareChunks;

void* TakeChunkMemory(std::size_t bytes) {
  if (bytes == kChunkSize) {
    if (void* spare = spareChunks.Take()) return spare;
  }
  void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void GiveChunkMemory(void* memory, std::size_t bytes) noexcept {
  if (bytes == kChunkSize && spareChunks.Keep(memory)) return;
  VirtualFree(memory, 0, MEM_RELEASE);
}
#else
// Elsewhere the C library's aligned blocks, which it reuses as it reuses any block.
void* TakeChunkMemory(std::size_t bytes) { return ::operator new(bytes, std::align_val_t(kChunkSize)); }

void GiveChunkMemory(void* memory, std::size_t) noexcept { ::operator delete(memory, std::align_val_t(kChunkSize)); }
#endif

ChunkHeader* NewChunk(std::size_t bytes, std::intptr_t live) {
  const ChunkMemory test = g_testChunkMemory;
  if (test.take != nullptr) return new (test.take(bytes)) ChunkHeader{{live}, bytes, test.give};
  return new (TakeChunkMemory(bytes)) ChunkHeader{{live}, bytes, &GiveChunkMemory};
}

void FreeChunk(ChunkHeader* chunk) noexcept {
  const std::size_t bytes = chunk->bytes;
  const auto give = chunk->give;
  chunk->~ChunkHeader();
  give(chunk, bytes);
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

// What a cursor holds goes back when its thread ends: the blocks it freed are taken off their chunk's count,
// and its chunk learns how many blocks were carved from it, so that chunks whose blocks are all gone are freed.
void ThreadEnds(Cursor& ending) noexcept {
  FlushFreed(ending);
  Retire(ending);
}

}  // namespace

#if !defined(_WIN32)
// A key of the threads library whose destructor hands a thread's cursor back at the thread's end. A cursor is
// put under it when it first starts a chunk or frees a block (the slow paths), so the blocks themselves pay
// nothing. The key goes when the library does (the plug-in unloaded, the program ending), before its code
// would: threads still running then keep what they hold, as before the key; the unloading thread gives its
// own cursor back.
namespace {

void CursorOfEndingThread(void* cursor) noexcept {
  auto* ending = static_cast<Cursor*>(cursor);
  ending->watched = false;  // anything the thread's later ends make or free puts it back under the key
  ThreadEnds(*ending);
}

class ThreadEndKey {
 public:
  ThreadEndKey() noexcept { live_ = pthread_key_create(&key_, &CursorOfEndingThread) == 0; }
  ~ThreadEndKey() {
    if (!live_) return;
    live_ = false;
    pthread_key_delete(key_);
    Cursor& own = ThreadCursor();
    own.watched = false;
    ThreadEnds(own);
  }
  ThreadEndKey(const ThreadEndKey&) = delete;
  ThreadEndKey& operator=(const ThreadEndKey&) = delete;

  // Until the key is made (statics of other files made before this one) and once it is gone, nothing
  // watches; static storage starts as zero, so live_ is false until then.
  void Watch(Cursor& cursor) noexcept {
    if (live_ && pthread_setspecific(key_, &cursor) == 0) cursor.watched = true;
  }

 private:
  pthread_key_t key_;
  bool live_;
};

ThreadEndKey threadEndKey;

inline void WatchThreadEnd(Cursor& cursor) noexcept {
  if (!cursor.watched) threadEndKey.Watch(cursor);
}

}  // namespace
#else
namespace {
inline void WatchThreadEnd(Cursor&) noexcept {}
}  // namespace
#endif

#if defined(_WIN32)
// mingw's posix thread model emulates thread_local: every access goes through the emulation's look-up and
// the threads library's key table (a spin lock, the error code saved and restored), some 25 ns under wine,
// on every block made and freed. Instead each thread's cursor is made on its first block and found through
// a thread-local slot of the system's own, read straight from the thread's environment block as the
// system's TlsGetValue reads it (a few ns). A fiber-local slot holds the same cursor only for its end: when
// the thread ends, or the library is unloaded and frees the slots, the system hands the cursor back, its
// chunks learn of what was freed and the cursor goes.
namespace {

// TLS_OUT_OF_INDEXES / FLS_OUT_OF_INDEXES until the slots exist (also while other libraries' statics are
// made) and again once they are freed: ThreadCursor then falls back to the emulated thread-local.
DWORD g_lookupSlot = TLS_OUT_OF_INDEXES;
DWORD g_endSlot = FLS_OUT_OF_INDEXES;

void CALLBACK CursorOfEndingThread(void* cursor) noexcept {
  auto* ending = static_cast<Cursor*>(cursor);
  ThreadEnds(*ending);
  // At the thread's end this runs on the thread itself; when the slots are freed, they no longer matter.
  if (g_lookupSlot != TLS_OUT_OF_INDEXES) TlsSetValue(g_lookupSlot, nullptr);
  delete ending;
}

struct CursorSlots {
  CursorSlots() noexcept {
    const DWORD lookup = TlsAlloc();
    const DWORD end = FlsAlloc(&CursorOfEndingThread);
    if (lookup != TLS_OUT_OF_INDEXES && end != FLS_OUT_OF_INDEXES) {
      g_lookupSlot = lookup;
      g_endSlot = end;
      return;
    }
    if (lookup != TLS_OUT_OF_INDEXES) TlsFree(lookup);
    if (end != FLS_OUT_OF_INDEXES) FlsFree(end);
  }
  ~CursorSlots() {
    const DWORD lookup = g_lookupSlot;
    const DWORD end = g_endSlot;
    if (lookup == TLS_OUT_OF_INDEXES) return;
    g_lookupSlot = TLS_OUT_OF_INDEXES;
    g_endSlot = FLS_OUT_OF_INDEXES;
    FlsFree(end);  // hands every thread's cursor to CursorOfEndingThread
    TlsFree(lookup);
  }
  CursorSlots(const CursorSlots&) = delete;
  CursorSlots& operator=(const CursorSlots&) = delete;
};

const CursorSlots cursorSlots;

// The first 64 slots sit in the environment block itself; later ones in a table that TlsGetValue finds.
inline void* LookupSlotValue(DWORD slot) noexcept {
#if defined(__i386__)
  if (slot < TLS_MINIMUM_AVAILABLE) {
    // In a 32-bit process fs addresses the block itself: the slot is one load, where going through the block's
    // own address (fs:0x18, as the header's NtCurrentTeb does) is two in a row on every block freed.
    static_assert(offsetof(TEB, TlsSlots) == 0xE10, "the slots' place in the 32-bit environment block");
    void* value;
    asm("movl %%fs:0xE10(,%1,4), %0" : "=r"(value) : "r"(slot));
    return value;
  }
#endif
  return TlsGetValue(slot);
}

// The thread's first block: its cursor is made and put into the slots.
[[gnu::noinline]] Cursor* NewSlotCursor(DWORD lookup) noexcept {
  auto* fresh = new (std::nothrow) Cursor;
  if (fresh == nullptr) return nullptr;
  if (!FlsSetValue(g_endSlot, fresh)) {
    delete fresh;
    return nullptr;
  }
  TlsSetValue(lookup, fresh);
  return fresh;
}

// Kept small enough to be inlined where blocks are made and freed; what the first block needs is out of line.
inline Cursor* SlotCursor() noexcept {
  const DWORD lookup = g_lookupSlot;
  if (lookup == TLS_OUT_OF_INDEXES) return nullptr;
  if (void* known = LookupSlotValue(lookup)) return static_cast<Cursor*>(known);
  return NewSlotCursor(lookup);
}

}  // namespace
#endif

Cursor& ThreadCursor() noexcept {
#if defined(_WIN32)
  if (Cursor* own = SlotCursor()) return *own;
#endif
  // Trivially destructible on purpose: a destructor registered per thread would have to outlive the plug-in's
  // unloading. The threads library's key (above) hands the cursor back at the thread's end instead.
#if defined(__ELF__)
  // In a library loaded at run time (the plug-in), the default model looks the variable up through
  // __tls_get_addr on every block made and freed; the few bytes of the loader's static TLS reserve that this
  // model takes instead make it one load at a fixed offset.
  [[gnu::tls_model("initial-exec")]]
#endif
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
  WatchThreadEnd(cursor);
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
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a block's chunk starts at its address rounded down to the chunk size.
  auto* chunk = reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunkSize - 1));
  Cursor& cursor = ThreadCursor();
  if (cursor.freeing != chunk) {
    FlushFreed(cursor);
    WatchThreadEnd(cursor);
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

void SetChunkMemoryForTesting(ChunkMemory memory) noexcept { g_testChunkMemory = memory; }

}  // namespace qjpool
