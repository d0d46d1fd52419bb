#include "json/detail/pool.h"

#include <cstddef>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>
#else
#include <pthread.h>
#endif
#ifdef QJPOOL_HEAP_BLOCKS
// The sanitizer's runtime, which every such build links, says what a block of its heap holds.
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace qjpool {

// At the start of every chunk. While a thread still carves from the chunk, `live` holds kCarving less the
// blocks freed so far; when the thread moves on it adds the blocks it carved, so from then on `live` is the
// number of blocks still in use and whoever brings it to zero frees the chunk. A block handed out to more
// holders (AddHolds) counts once per holder.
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

// The bytes of every chunk (or, under AddressSanitizer, every heap block) in use, for HeldBytes.
std::atomic<std::size_t> g_bytesInUse{0};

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

  std::size_t Count() noexcept {
    AcquireSRWLockShared(&lock_);
    const std::size_t count = count_;
    ReleaseSRWLockShared(&lock_);
    return count;
  }
  void ReleaseAll() noexcept {
    AcquireSRWLockExclusive(&lock_);
    while (count_ > 0) VirtualFree(spare_[--count_], 0, MEM_RELEASE);
    ReleaseSRWLockExclusive(&lock_);
  }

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

// Made before the cursors' slot below and so gone after it: the chunks that the slot's end frees still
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
  ChunkHeader* chunk = test.take != nullptr ? new (test.take(bytes)) ChunkHeader{{live}, bytes, test.give}
                                            : new (TakeChunkMemory(bytes)) ChunkHeader{{live}, bytes, &GiveChunkMemory};
  g_bytesInUse.fetch_add(bytes, std::memory_order_relaxed);
  return chunk;
}

void FreeChunk(ChunkHeader* chunk) noexcept {
  const std::size_t bytes = chunk->bytes;
  g_bytesInUse.fetch_sub(bytes, std::memory_order_relaxed);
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
//
// Unloading while another thread ends is not safe, and is left so on purpose. The threads library reads a
// key's destructor and then calls it under no lock that pthread_key_delete waits for, so a thread already
// running its key destructors while the library is unloaded could call into unmapped code; nothing inside
// the library can close that window short of keeping itself loaded while any thread that used the pool may
// still end (as glibc does for thread_local destructors), and that would keep an unloaded plug-in's statics
// for its next load. It cannot happen in the hosts we support: on Linux those are quillet-host, the tests
// and the benchmarks, which unload the plug-in on the thread that ran its actions after joining every other
// thread that did (the plug-in starts no threads of its own); the product's hosts are Windows, where the
// loader runs thread-end callbacks and unloads libraries under one lock, so the two never overlap. A Linux
// host that unloads the plug-in while threads that ran its actions are ending must keep it loaded
// (RTLD_NODELETE).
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
// on every block made and freed. Instead each thread's cursor is made on its first block and lives in a
// thread-local slot of the system's own, read straight from the thread's environment block as the system's
// TlsGetValue reads it (a few ns). That slot is the cursor's one home: the fibers of a thread share its
// cursor (a host switches fibers only between our calls, or inside its own callbacks, never inside the
// pool's code), and deleting a fiber leaves it alone. It goes back exactly once: at the thread's end, through
// a callback of the module's thread-local storage directory, which the loader calls on the ending thread
// for every thread, fibers or not; or, for the thread that unloads the library, when the slot is freed.
// Threads still running at the unloading keep what they hold.
namespace {

// TLS_OUT_OF_INDEXES until the slot exists (also while other libraries' statics are made) and again once it
// is freed: ThreadCursor then falls back to the emulated thread-local.
DWORD g_lookupSlot = TLS_OUT_OF_INDEXES;

// The calling thread's cursor goes back: its chunks learn of what it freed and carved, and the cursor goes.
void GiveBackThreadCursor() noexcept {
  const DWORD slot = g_lookupSlot;
  if (slot == TLS_OUT_OF_INDEXES) return;
  auto* ending = static_cast<Cursor*>(TlsGetValue(slot));
  if (ending == nullptr) return;
  TlsSetValue(slot, nullptr);
  ThreadEnds(*ending);
  delete ending;
}

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_DETACH) GiveBackThreadCursor();
}

struct CursorSlot {
  CursorSlot() noexcept { g_lookupSlot = TlsAlloc(); }
  ~CursorSlot() {
    GiveBackThreadCursor();
    const DWORD slot = g_lookupSlot;
    g_lookupSlot = TLS_OUT_OF_INDEXES;
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  }
  CursorSlot(const CursorSlot&) = delete;
  CursorSlot& operator=(const CursorSlot&) = delete;
};

const CursorSlot cursorSlot;

}  // namespace

// Into the runtime's list of thread-local storage callbacks (the sections .CRT$XLA to .CRT$XLZ, between
// whose ends the C runtime's directory points), in executables and libraries alike.
// NOLINTNEXTLINE(misc-misplaced-const): the pointer itself is meant constant (a function has no const).
extern "C" __attribute__((section(".CRT$XLQ"), used)) const PIMAGE_TLS_CALLBACK qjpool_thread_end = &OnThreadEvent;

namespace {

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

// The thread's first block: its cursor is made and put into the slot.
[[gnu::noinline]] Cursor* NewSlotCursor(DWORD lookup) noexcept {
  auto* fresh = new (std::nothrow) Cursor;
  if (fresh == nullptr) return nullptr;
  if (!TlsSetValue(lookup, fresh)) {
    delete fresh;
    return nullptr;
  }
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
    ChunkHeader* own = NewChunk(runtime::CheckedSizeSum(kHeader, size), 1);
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
  CountHeapBlock(p, false);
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

#ifndef QJPOOL_HEAP_BLOCKS
void AddHolds(const void* block, std::intptr_t count) noexcept {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a block's chunk starts at its address rounded down to the chunk size.
  Settle(reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkSize - 1)), count);
}
#endif

void RetireThreadChunk() noexcept {
  Cursor& cursor = ThreadCursor();
  FlushFreed(cursor);
  Retire(cursor);
}

void SetChunkMemoryForTesting(ChunkMemory memory) noexcept { g_testChunkMemory = memory; }

#ifdef QJPOOL_HEAP_BLOCKS
void CountHeapBlock(void* p, bool made) noexcept {
  const std::size_t bytes = __sanitizer_get_allocated_size(p);
  if (made) {
    g_bytesInUse.fetch_add(bytes, std::memory_order_relaxed);
  } else {
    g_bytesInUse.fetch_sub(bytes, std::memory_order_relaxed);
  }
}
#endif

std::size_t HeldBytes() noexcept { return g_bytesInUse.load(std::memory_order_relaxed) + SpareBytes(); }

std::size_t SpareBytes() noexcept {
#if defined(_WIN32)
  return spareChunks.Count() * kChunkSize;
#else
  return 0;
#endif
}

void ReleaseSpareChunks() noexcept {
#if defined(_WIN32)
  spareChunks.ReleaseAll();
#endif
}

}  // namespace qjpool
