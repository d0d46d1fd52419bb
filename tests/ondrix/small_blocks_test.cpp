#include "ondrix/small_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Held {
  unsigned char* block;
  std::size_t size;
  unsigned char fill;
};

void Fill(Held& h) { std::fill(h.block, h.block + h.size, h.fill); }

bool Intact(const Held& h, std::size_t upTo) {
  return std::all_of(h.block, h.block + std::min(h.size, upTo), [&](unsigned char c) { return c == h.fill; });
}

// Blocks of every size class and of the C runtime's, grown and shrunk across classes and across the
// boundary, freed in random order and made again: every block keeps its bytes, is aligned to 8 and overlaps
// no other.
TEST(SmallBlocks, KeepContentsThroughAllocationsReallocationsAndFrees) {
  ondrix::SmallBlocks blocks;
  std::mt19937 rng(3);
  const std::size_t edges[] = {0, 1, 24, 25, 56, 57, 248, 252, 253, 503, 504, 505, 4096, 100000};
  std::vector<Held> held;
  auto make = [&](std::size_t size) {
    Held h{static_cast<unsigned char*>(blocks.Allocate(size)), size, static_cast<unsigned char>(rng())};
    ASSERT_NE(h.block, nullptr);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(h.block) % 8, 0u);
    Fill(h);
    held.push_back(h);
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 6000; ++i) make(i % 7 == 0 ? edges[rng() % std::size(edges)] : rng() % 600);
    for (Held& h : held) ASSERT_TRUE(Intact(h, h.size)) << h.size;
    for (std::size_t i = 0; i < held.size(); i += 3) {
      Held& h = held[i];
      const std::size_t size = edges[rng() % std::size(edges)];
      auto* moved = static_cast<unsigned char*>(blocks.Reallocate(h.block, size));
      if (size == 0) {
        ASSERT_EQ(moved, nullptr);
        h = Held{static_cast<unsigned char*>(blocks.Allocate(8)), 8, h.fill};
        Fill(h);
        continue;
      }
      ASSERT_NE(moved, nullptr);
      h.block = moved;
      ASSERT_TRUE(Intact(h, std::min(h.size, size))) << h.size << " to " << size;
      h.size = size;
      Fill(h);
    }
    std::shuffle(held.begin(), held.end(), rng);
    for (std::size_t i = 0; i < held.size() / 2; ++i) {
      ASSERT_TRUE(Intact(held.back(), held.back().size));
      blocks.Free(held.back().block);
      held.pop_back();
    }
  }
  for (const Held& h : held) ASSERT_TRUE(Intact(h, h.size));
  // What it holds covers every block in use, and with them given back shrinks to at most one reserve chunk per
  // size class (32 of 16 KB).
  std::size_t inUse = 0;
  for (const Held& h : held) inUse += h.size;
  EXPECT_GE(blocks.HeldBytes(), inUse);
  for (const Held& h : held) blocks.Free(h.block);
  EXPECT_LE(blocks.HeldBytes(), std::size_t(32) << 14);
  blocks.Free(nullptr);
  void* fresh = blocks.Reallocate(nullptr, 16);  // a null block reallocated is a new block
  EXPECT_NE(fresh, nullptr);
  blocks.Free(fresh);
}

// Blocks of the C runtime's own count by their size, through growing and shrinking and into a size class.
TEST(SmallBlocks, HeldBytesFollowLargeBlocks) {
  ondrix::SmallBlocks blocks;
  const std::size_t empty = blocks.HeldBytes();
  void* large = blocks.Allocate(100000);
  ASSERT_NE(large, nullptr);
  EXPECT_GE(blocks.HeldBytes(), empty + 100000);
  large = blocks.Reallocate(large, 300000);
  ASSERT_NE(large, nullptr);
  EXPECT_GE(blocks.HeldBytes(), empty + 300000);
  EXPECT_LT(blocks.HeldBytes(), empty + 300000 + 4096);
  large = blocks.Reallocate(large, 100);  // into a class: the C runtime's block goes, into the reserve
  ASSERT_NE(large, nullptr);
  EXPECT_LT(blocks.HeldBytes() - blocks.SpareBytes(), empty + (std::size_t(1) << 14) + 4096);
  blocks.ReleaseSpare();
  EXPECT_EQ(blocks.SpareBytes(), 0U);
  EXPECT_LT(blocks.HeldBytes(), empty + (std::size_t(1) << 14) + 4096);
  blocks.Free(large);
}

// Large blocks of a text's size go into a reserve when freed, and the next block of about their size is taken
// from it: the same memory, and nothing more held. Larger or smaller ones go back to the C runtime, a request
// far smaller than a reserve block gets one of its own, and the reserve holds at most kSpares.
TEST(SmallBlocks, BlocksOfATextsSizeAreReusedFromTheReserve) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer every block is the C runtime's";
#endif
  using ondrix::SmallBlocks;
  if (SmallBlocks::kSpares == 0) GTEST_SKIP() << "the C library keeps such blocks for the next ones itself";
  SmallBlocks blocks;
  const std::size_t text = std::size_t(1) << 20;
  void* first = blocks.Allocate(text);
  ASSERT_NE(first, nullptr);
  const std::size_t held = blocks.HeldBytes();
  blocks.Free(first);
  EXPECT_EQ(blocks.HeldBytes(), held);
  EXPECT_GE(blocks.SpareBytes(), text);
  void* again = blocks.Allocate(text - 100);
  EXPECT_EQ(again, first);
  EXPECT_EQ(blocks.SpareBytes(), 0U);
  EXPECT_EQ(blocks.HeldBytes(), held);
  std::memset(again, 1, text);  // the whole reserve block is the new one's
  void* small = blocks.Allocate(text / 3);  // the reserve block would be wasted on it
  blocks.Free(again);
  void* other = blocks.Allocate(text / 3);
  EXPECT_NE(other, again);
  blocks.Free(small);
  blocks.Free(other);
  EXPECT_LE(blocks.SpareBytes(), SmallBlocks::kSpares * (text + 4096));
  void* huge = blocks.Allocate(SmallBlocks::kSpareLargest + 1);
  ASSERT_NE(huge, nullptr);
  const std::size_t spare = blocks.SpareBytes();
  blocks.Free(huge);
  EXPECT_EQ(blocks.SpareBytes(), spare) << "a block larger than the reserve takes goes back";
  blocks.ReleaseSpare();
  EXPECT_EQ(blocks.SpareBytes(), 0U);
  EXPECT_LT(blocks.HeldBytes(), std::size_t(32) << 14);
}

}  // namespace
