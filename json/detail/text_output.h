// Where the writer puts its text. Blocks that each add as much room as there is so far: growing never moves
// what is written and nothing is filled before it is written, so each unit is stored once and copied once,
// when Take gathers the blocks into the one text the caller gets.
//
// The thread keeps one block for its next text, as large as the last text needed: a large block is fresh
// pages on every allocation where the heap maps it by itself (Windows' heap above half a megabyte, under
// wine a mapping of its own), and touching them page by page cost more than writing the text into them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qjtext {

class TextOutput {
 public:
  // Room for n more units, side by side, at the write position; Advance past what was written there.
  char16_t* Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - pos_) < n) [[unlikely]] NewBlock(n);
    return pos_;
  }
  void Advance(char16_t* writtenTo) noexcept { pos_ = writtenTo; }

  void Put(char16_t unit) {
    *Room(1) = unit;
    ++pos_;
  }
  void Put(const char16_t* units, std::size_t n) {
    char16_t* out = Room(n);
    std::memcpy(out, units, n * sizeof(char16_t));
    pos_ = out + n;
  }

  TextOutput() = default;
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  ~TextOutput() { KeepForNextText(); }

  // The text written so far; the output is empty again afterwards.
  std::u16string Take() {
    CloseLastBlock();
    std::u16string text;
    text.reserve(written_);
    for (const Block& block : blocks_) text.append(block.units.get(), block.used);
    KeepForNextText();
    return text;
  }

 private:
  // A first block that short values fill without growing and that costs next to nothing to hand out.
  static constexpr std::size_t kFirstBlock = 512;

  // The most units that the thread keeps for its next text (4 MB): a longer text's blocks go back.
  static constexpr std::size_t kMostKept = std::size_t{1} << 21;

  struct Block {
    std::unique_ptr<char16_t[]> units;
    std::size_t used;
  };

  // The block that the thread keeps between texts, with its size.
  struct KeptBlock {
    std::unique_ptr<char16_t[]> units;
    std::size_t size = 0;
  };
  static KeptBlock& Kept() noexcept {
    static thread_local KeptBlock kept;
    return kept;
  }

  // Lets go of the blocks, leaving the output empty. A text that fitted its first block gives that block
  // back to the thread; one that needed more leaves a block of its whole length (and a little more) instead,
  // so that a text as long takes one block the next time and touches no new page. A block cannot be made
  // here without risking an exception, so one that failed leaves nothing kept.
  void KeepForNextText() noexcept {
    CloseLastBlock();
    const std::size_t total = written_;
    const bool grew = blocks_.size() > 1;
    KeptBlock& kept = Kept();
    if (!blocks_.empty() && firstIsKept_ && !grew) {
      kept.units = std::move(blocks_.front().units);
      kept.size = firstSize_;
    }
    blocks_.clear();
    written_ = 0;
    pos_ = end_ = nullptr;
    firstIsKept_ = false;
    if (grew && total <= kMostKept) {
      const std::size_t size = total + total / 8;
      kept.units.reset();
      kept.size = 0;
      kept.units.reset(new (std::nothrow) char16_t[size]);
      if (kept.units) kept.size = size;
    }
  }

  // Only the last block is written to; closing it records how much it holds.
  void CloseLastBlock() noexcept {
    if (blocks_.empty()) return;
    Block& last = blocks_.back();
    last.used = static_cast<std::size_t>(pos_ - last.units.get());
    written_ += last.used;
  }

  [[gnu::noinline]] void NewBlock(std::size_t n) {
    const std::size_t inLast = blocks_.empty() ? 0 : static_cast<std::size_t>(pos_ - blocks_.back().units.get());
    const std::size_t size = std::max({kFirstBlock, written_ + inLast, n});
    // Everything that can fail comes first, so that a failure leaves the output as it was.
    blocks_.reserve(blocks_.size() + 1);
    KeptBlock& kept = Kept();
    if (blocks_.empty() && kept.size >= n) {
      // The thread's kept block, whatever its size: a text longer than it grows from there.
      firstSize_ = kept.size;
      firstIsKept_ = true;
      kept.size = 0;
      pos_ = kept.units.get();
      end_ = pos_ + firstSize_;
      blocks_.push_back({std::move(kept.units), 0});
      return;
    }
    auto units = std::make_unique_for_overwrite<char16_t[]>(size);
    CloseLastBlock();
    pos_ = units.get();
    end_ = pos_ + size;
    blocks_.push_back({std::move(units), 0});
  }

  std::vector<Block> blocks_;
  std::size_t written_ = 0;  // units in the closed blocks
  std::size_t firstSize_ = 0;
  bool firstIsKept_ = false;  // the first block came from the thread, and goes back to it
  char16_t* pos_ = nullptr;
  char16_t* end_ = nullptr;
};

}  // namespace qjtext
