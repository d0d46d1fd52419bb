// Duktape's memory for one isolate. Duktape makes and frees small blocks by the hundred thousand in one
// evaluation (strings, objects, property tables, the lexer's and compiler's buffers); each one through the C
// runtime's heap costs several times more in the 32-bit Windows build than in the Linux build. Blocks of up
// to kLargest bytes therefore come from free lists, one per size class, carved out of 16 KB chunks; larger
// ones from the C runtime. Classes 16 bytes apart and chunks of that size keep small what rounding and the
// partly carved chunk of each class add to a parsed text's memory. A chunk goes back to the C runtime once
// every block carved from it is free again (the isolate then holds at most one empty chunk per class in
// reserve), so the memory an evaluation needed does not stay with the isolate.
//
// One isolate's heap is used by one thread at a time, so nothing here is synchronised.
#pragma once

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

  // Bytes this heap holds from the C runtime now: its chunks, in use or in reserve, and its large blocks,
  // headers included.
  std::size_t HeldBytes() const noexcept { return held_; }

  static constexpr std::size_t kLargest = 504;  // with its header, the largest class's 512 bytes

  struct Chunk;  // 16 KB of blocks of one size class

 private:
  // Chunks with free room, of one size class.
  struct SizeClass {
    Chunk* open = nullptr;
    Chunk* reserve = nullptr;  // an empty chunk kept for the next block
  };
  static constexpr int kClasses = 32;  // 16, 32, ..., 512 bytes, header included

  void* Large(std::size_t size) noexcept;
  void* FromClass(int index) noexcept;
  void Release(Chunk* chunk) noexcept;

  SizeClass classes_[kClasses];
  std::size_t held_ = 0;
};

}  // namespace ondrix
