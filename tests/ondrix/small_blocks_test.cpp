#include "ondrix/small_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  for (const Held& h : held) blocks.Free(h.block);
  blocks.Free(nullptr);
  void* fresh = blocks.Reallocate(nullptr, 16);  // a null block reallocated is a new block
  EXPECT_NE(fresh, nullptr);
  blocks.Free(fresh);
}

}  // namespace
