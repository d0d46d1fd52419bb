// Where the writer puts its text. Blocks that each add as much room as there is so far: growing never moves
// what is written and nothing is filled before it is written, so each unit is stored once and copied once,
// when Take gathers the blocks into the one text the caller gets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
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

  // The text written so far; the output is empty again afterwards.
  std::u16string Take() {
    CloseLastBlock();
    std::u16string text;
    text.reserve(written_);
    for (const Block& block : blocks_) text.append(block.units.get(), block.used);
    blocks_.clear();
    written_ = 0;
    pos_ = end_ = nullptr;
    return text;
  }

 private:
  // A first block that short values fill without growing and that costs next to nothing to hand out.
  static constexpr std::size_t kFirstBlock = 512;

  struct Block {
    std::unique_ptr<char16_t[]> units;
    std::size_t used;
  };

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
    auto units = std::make_unique_for_overwrite<char16_t[]>(size);
    blocks_.reserve(blocks_.size() + 1);
    CloseLastBlock();
    pos_ = units.get();
    end_ = pos_ + size;
    blocks_.push_back({std::move(units), 0});
  }

  std::vector<Block> blocks_;
  std::size_t written_ = 0;  // units in the closed blocks
  char16_t* pos_ = nullptr;
  char16_t* end_ = nullptr;
};

}  // namespace qjtext
