// Duktape's memory for one isolate. Duktape makes and frees small blocks by the hundred thousand in one
// evaluation (strings, objects, property tables, the lexer's and compiler's buffers); each one through the C
// runtime's heap costs several times more in the 32-bit Windows build than in the Linux build. Blocks of up
// to kLargest bytes therefore come from free lists, one per size class, carved out of 16 KB chunks; larger
// ones from the C runtime. Classes 16 bytes apart and chunks of that size keep small what rounding and the
// partly carved chunk of each class add to a parsed text's memory. A chunk goes back to the C runtime once
// every block carved from it is free again (the isolate then holds at most one empty chunk per class in
// reserve), so the memory an evaluation needed does not stay with the isolate.
//
// On Windows, large blocks of a text's size (kSpareSmallest to kSpareLargest bytes) go back to the C runtime
// through a reserve of kSpares: a script that parses one text after another asks for blocks of the same sizes
// every time (the text's own string, its conversion), and the heap of Windows maps every block above half a
// megabyte afresh, so each would cost its pages' faults again. The reserve counts in HeldBytes, is given back
// by ReleaseSpare, and goes first when the C runtime refuses a block. The C library of Linux keeps freed
// blocks of such sizes for the next ones itself (its threshold for mapping a block of its own rises past
// them), so there the reserve would only hold the memory twice, and it holds none.
//
// One isolate's heap is used by one thread at a time, so nothing here is synchronised.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ondrix {

class SmallBlocks {
 public:
  SmallBlocks() = default;
  ~SmallBlocks();
  SmallBlocks(const SmallBlocks&) = delete;
  SmallBlocks& operator=(const SmallBlocks&) = delete;

  // As malloc, realloc and free: null when the system has no memory left (a failed Reallocate leaves the
  // block as it was).
  void* Allocate(std::size_t size) noexcept;
  void* Reallocate(void* block, std::size_t size) noexcept;
  void Free(void* block) noexcept;

  // A block the caller frees with FreeScratch before the evaluation it serves goes on (a text's conversion,
  // freed once the engine has copied it). It is taken from the reserve when one fits, and goes back there only
  // if it came from there: so a scratch block never makes the reserve, and the heap's peak, larger.
  void* AllocateScratch(std::size_t size, bool& fromReserve) noexcept;
  void FreeScratch(void* block, bool fromReserve) noexcept;

  // Bytes this heap holds from the C runtime now: its chunks, in use or in reserve, and its large blocks,
  // headers included.
  std::size_t HeldBytes() const noexcept { return held_; }
  // Of those, the large blocks in reserve.
  std::size_t SpareBytes() const noexcept;
  // Gives the large blocks in reserve back to the C runtime.
  void ReleaseSpare() noexcept;

  static constexpr std::size_t kSpareSmallest = std::size_t(256) << 10;
  static constexpr std::size_t kSpareLargest = std::size_t(4) << 20;
#if defined(_WIN32)
  static constexpr std::size_t kSpares = 2;
#else
  static constexpr std::size_t kSpares = 0;
#endif

  static constexpr std::size_t kLargest = 504;  // with its header, the largest class's 512 bytes

  struct Chunk;  // 16 KB of blocks of one size class

 private:
  // Chunks with free room, of one size class.
  struct SizeClass {
    Chunk* open = nullptr;
    Chunk* reserve = nullptr;  // an empty chunk kept for the next block
  };
  static constexpr int kClasses = 32;  // 16, 32, ..., 512 bytes, header included

  // With `fromReserve`, set when the block came from the reserve.
  void* Large(std::size_t size, bool* fromReserve = nullptr) noexcept;
  // A block of at least `bytes` from the reserve, or from the C runtime (the reserve given back first when it
  // refuses); null when the system has none. Its capacity in `bytes`.
  void* TakeLarge(std::size_t& bytes, bool* fromReserve) noexcept;
  // Keeps a freed large block of `bytes` in reserve, or gives it back.
  void PutLarge(void* header, std::size_t bytes) noexcept;
  void* FromClass(int index) noexcept;
  void Release(Chunk* chunk) noexcept;

  struct Spare {
    void* header = nullptr;
    std::size_t bytes = 0;
  };

  SizeClass classes_[kClasses];
  std::array<Spare, kSpares> spares_{};
  std::size_t held_ = 0;
};

}  // namespace ondrix
