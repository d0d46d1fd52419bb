#include "ondrix/small_blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ondrix {
namespace {

// Every block is preceded by its chunk, in 8 bytes so that the block keeps the 8-byte alignment Duktape's
// values need; a block of the C runtime's own by its size instead, shifted left by one with the low bit set
// (a chunk's address is even), so that what the heap holds is known without asking the C runtime. A block
// taken from the reserve records the reserve block's size, which may be more than was asked.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kGranule = 16;
constexpr std::size_t kChunkBytes = std::size_t(1) << 14;

// Under AddressSanitizer every block is the C runtime's, so that the sanitizer sees each one's bounds and
// lifetime.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

int ClassOf(std::size_t size) noexcept { return static_cast<int>((size + kHeader - 1) / kGranule); }
std::size_t ClassBytes(int index) noexcept { return (static_cast<std::size_t>(index) + 1) * kGranule; }

}  // namespace

struct SmallBlocks::Chunk {
  struct FreeBlock {
    FreeBlock* next;
  };
  Chunk* prev = nullptr;  // in its class's list of chunks with free room
  Chunk* next = nullptr;
  FreeBlock* free = nullptr;  // blocks given back
  char* uncarved = nullptr;
  char* end = nullptr;
  std::size_t live = 0;
  int index = 0;
  bool open = false;  // in the list
};

namespace {

using Chunk = SmallBlocks::Chunk;

void* Header(void* block) noexcept { return static_cast<char*>(block) - kHeader; }
std::uintptr_t HeaderWord(void* block) noexcept {
  std::uintptr_t word;
  std::memcpy(&word, Header(block), sizeof word);
  return word;
}
// The block's chunk, or null for a block of the C runtime's own.
Chunk* ChunkOf(void* block) noexcept {
  if ((HeaderWord(block) & 1) != 0) return nullptr;
  Chunk* chunk;
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the pointer's own bytes are copied, to or from unaligned storage.
  std::memcpy(&chunk, Header(block), sizeof chunk);
  return chunk;
}
// The size asked for a block of the C runtime's own.
std::size_t LargeSize(void* block) noexcept { return static_cast<std::size_t>(HeaderWord(block) >> 1); }
void* Stamp(void* header, Chunk* chunk) noexcept {
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the pointer's own bytes are copied, to or from unaligned storage.
  std::memcpy(header, &chunk, sizeof chunk);
  return static_cast<char*>(header) + kHeader;
}
void* StampLarge(void* header, std::size_t size) noexcept {
  const std::uintptr_t word = (static_cast<std::uintptr_t>(size) << 1) | 1;
  std::memcpy(header, &word, sizeof word);
  return static_cast<char*>(header) + kHeader;
}

}  // namespace

SmallBlocks::~SmallBlocks() {
  // Duktape frees everything it made before its heap goes; what remains are the reserves and the chunks
  // that an allocation failure may have left open.
  for (SizeClass& sizeClass : classes_) {
    while (sizeClass.open != nullptr) {
      Chunk* chunk = sizeClass.open;
      sizeClass.open = chunk->next;
      if (chunk != sizeClass.reserve) std::free(chunk);
    }
    std::free(sizeClass.reserve);
  }
  ReleaseSpare();
}

std::size_t SmallBlocks::SpareBytes() const noexcept {
  std::size_t bytes = 0;
  for (const Spare& spare : spares_) bytes += spare.bytes;
  return bytes;
}

void SmallBlocks::ReleaseSpare() noexcept {
  for (Spare& spare : spares_) {
    std::free(spare.header);
    held_ -= spare.bytes;
    spare = Spare{};
  }
}

void* SmallBlocks::TakeLarge(std::size_t& bytes, bool* fromReserve) noexcept {
  // The smallest block in reserve that holds `bytes` without leaving half as much again unused.
  Spare* fit = nullptr;
  for (Spare& spare : spares_) {
    if (spare.header != nullptr && spare.bytes >= bytes && spare.bytes - bytes <= bytes / 2 &&
        (fit == nullptr || spare.bytes < fit->bytes)) {
      fit = &spare;
    }
  }
  if (fit != nullptr) {
    void* header = fit->header;
    bytes = fit->bytes;
    *fit = Spare{};
    if (fromReserve != nullptr) *fromReserve = true;
    return header;
  }
  void* header = std::malloc(bytes);
  if (header == nullptr && SpareBytes() != 0) {
    ReleaseSpare();
    header = std::malloc(bytes);
  }
  if (header != nullptr) held_ += bytes;
  return header;
}

void SmallBlocks::PutLarge(void* header, std::size_t bytes) noexcept {
  if constexpr (kSpares != 0) {
    if (!kSanitized && bytes >= kSpareSmallest && bytes <= kSpareLargest) {
      // An empty place, else the smallest block in reserve, when that is smaller than this one.
      Spare* place = &spares_[0];
      for (Spare& spare : spares_) {
        if (spare.bytes < place->bytes) place = &spare;
      }
      if (place->bytes < bytes) {
        std::free(place->header);
        held_ -= place->bytes;
        *place = Spare{header, bytes};
        return;
      }
    }
  }
  std::free(header);
  held_ -= bytes;
}

void* SmallBlocks::Large(std::size_t size, bool* fromReserve) noexcept {
  // The size must survive the shift into the header: half the address space, which no block reaches.
  if (size > (std::size_t(-1) >> 1) - kHeader) return nullptr;
  std::size_t bytes = size + kHeader;
  void* header = TakeLarge(bytes, fromReserve);
  if (header == nullptr) return nullptr;
  return StampLarge(header, bytes - kHeader);
}

void* SmallBlocks::FromClass(int index) noexcept {
  SizeClass& sizeClass = classes_[index];
  Chunk* chunk = sizeClass.open;
  if (chunk == nullptr) {
    void* memory = std::malloc(kChunkBytes);
    if (memory == nullptr && SpareBytes() != 0) {
      ReleaseSpare();
      memory = std::malloc(kChunkBytes);
    }
    if (memory == nullptr) return nullptr;
    held_ += kChunkBytes;
    chunk = new (memory) Chunk;
    chunk->index = index;
    chunk->uncarved = static_cast<char*>(memory) + ((sizeof(Chunk) + 7) & ~std::size_t(7));
    chunk->end = static_cast<char*>(memory) + kChunkBytes;
    chunk->open = true;
    sizeClass.open = chunk;
  }
  void* header;
  if (chunk->free != nullptr) {
    header = chunk->free;
    chunk->free = chunk->free->next;
  } else {
    header = chunk->uncarved;
    chunk->uncarved += ClassBytes(index);
  }
  if (chunk == sizeClass.reserve) sizeClass.reserve = nullptr;
  ++chunk->live;
  if (chunk->free == nullptr && static_cast<std::size_t>(chunk->end - chunk->uncarved) < ClassBytes(index)) {
    // Full: out of the list until a block comes back.
    sizeClass.open = chunk->next;
    if (chunk->next != nullptr) chunk->next->prev = nullptr;
    chunk->next = nullptr;
    chunk->open = false;
  }
  return Stamp(header, chunk);
}

void* SmallBlocks::Allocate(std::size_t size) noexcept {
  if (size <= kLargest && !kSanitized) return FromClass(ClassOf(size));
  return Large(size);
}

void* SmallBlocks::AllocateScratch(std::size_t size, bool& fromReserve) noexcept {
  fromReserve = false;
  if (size <= kLargest && !kSanitized) return FromClass(ClassOf(size));
  return Large(size, &fromReserve);
}

void SmallBlocks::FreeScratch(void* block, bool fromReserve) noexcept {
  if (block == nullptr) return;
  if (fromReserve || ChunkOf(block) != nullptr) {
    Free(block);
    return;
  }
  const std::size_t bytes = LargeSize(block) + kHeader;
  std::free(Header(block));
  held_ -= bytes;
}

void SmallBlocks::Free(void* block) noexcept {
  if (block == nullptr) return;
  Chunk* chunk = ChunkOf(block);
  if (chunk == nullptr) {
    PutLarge(Header(block), LargeSize(block) + kHeader);
    return;
  }
  auto* given = static_cast<Chunk::FreeBlock*>(Header(block));
  given->next = chunk->free;
  chunk->free = given;
  SizeClass& sizeClass = classes_[chunk->index];
  if (!chunk->open) {
    chunk->open = true;
    chunk->prev = nullptr;
    chunk->next = sizeClass.open;
    if (sizeClass.open != nullptr) sizeClass.open->prev = chunk;
    sizeClass.open = chunk;
  }
  if (--chunk->live == 0) Release(chunk);
}

// An empty chunk: kept as its class's reserve, or given back when the class has one already.
void SmallBlocks::Release(Chunk* chunk) noexcept {
  SizeClass& sizeClass = classes_[chunk->index];
  if (sizeClass.reserve == nullptr || sizeClass.reserve == chunk) {
    sizeClass.reserve = chunk;
    return;
  }
  if (chunk->prev != nullptr) chunk->prev->next = chunk->next;
  else sizeClass.open = chunk->next;
  if (chunk->next != nullptr) chunk->next->prev = chunk->prev;
  chunk->~Chunk();
  std::free(chunk);
  held_ -= kChunkBytes;
}

void* SmallBlocks::Reallocate(void* block, std::size_t size) noexcept {
  if (block == nullptr) return Allocate(size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  Chunk* chunk = ChunkOf(block);
  if (chunk == nullptr) {
    if (size <= kLargest / 2 && !kSanitized) {
      // Shrunk far: into a class, so that the C runtime's block does not stay for a small value.
      void* moved = FromClass(ClassOf(size));
      if (moved == nullptr) return nullptr;
      std::memcpy(moved, block, size);
      PutLarge(Header(block), LargeSize(block) + kHeader);
      return moved;
    }
    if (size > (std::size_t(-1) >> 1) - kHeader) return nullptr;
    const std::size_t before = LargeSize(block);
    void* header = std::realloc(Header(block), size + kHeader);
    if (header == nullptr && SpareBytes() != 0) {
      ReleaseSpare();
      header = std::realloc(Header(block), size + kHeader);
    }
    if (header == nullptr) return nullptr;
    held_ = held_ - before + size;
    return StampLarge(header, size);
  }
  const std::size_t room = ClassBytes(chunk->index) - kHeader;
  if (size <= room && ClassOf(size) == chunk->index) return block;
  void* moved = Allocate(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(size, room));
  Free(block);
  return moved;
}

}  // namespace ondrix
