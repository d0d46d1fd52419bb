// The bound's rule on holdings whose bytes the test sets, so that what no build shows on demand can be tried:
// a new tree that takes the spare chunks kept for reuse (the Windows pool keeps some) instead of new memory.
#include <gtest/gtest.h>

#include <cstddef>

#include "plugin/kept_budget.h"

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

struct FakeHolding final : TKeptHolding {
  std::size_t inUse = 0;
  std::size_t spare = 0;
  bool holds = false;

  std::size_t HeldBytes() const noexcept override { return inUse + spare; }
  std::size_t SpareBytes() const noexcept override { return spare; }
  void ReleaseSpare() noexcept override { spare = 0; }
  bool Holds() const noexcept override { return holds; }
  void Drop() noexcept override {
    holds = false;
    inUse = 0;
  }
  // Keeps something of `bytes`, taking the spare memory first.
  void Take(std::size_t bytes) {
    const std::size_t fromSpare = bytes < spare ? bytes : spare;
    spare -= fromSpare;
    inUse += bytes;
  }
};

TEST(KeptBudgetRule, ANewTreeBuiltOfSpareChunksCountsThemAsAdded) {
  FakeHolding document;
  FakeHolding parse;
  TKeptBudget budget({&document, &parse});
  budget.SetBoundForTesting(10 * kMB);
  document.spare = 8 * kMB;  // chunks kept for reuse
  const std::size_t inUseBefore = budget.InUseBytes();
  const std::size_t heldBefore = budget.HeldBytes();
  document.Take(8 * kMB);  // a tree of 8 MB, all of it from the spare chunks
  ASSERT_EQ(budget.HeldBytes(), heldBefore) << "what the held bytes alone cannot see";
  EXPECT_FALSE(budget.FitsAlone(document, inUseBefore, 3 * kMB)) << "8 MB of tree and a 3 MB copy pass 10 MB";
}

TEST(KeptBudgetRule, RoomIsMadeOnlyForATextExpectedToFitAndOldestFirst) {
  FakeHolding document;
  FakeHolding parse;
  FakeHolding engineHeap;  // never dropped
  TKeptBudget budget({&document, &parse, &engineHeap});
  budget.SetBoundForTesting(10 * kMB);
  engineHeap.inUse = 1 * kMB;
  parse.inUse = 6 * kMB;
  parse.holds = true;
  budget.NoteKept(parse);
  // A first guess of three times the text: 4 MB would not fit beside the kept value...
  budget.MakeRoomToKeep(document, 1 * kMB);
  EXPECT_TRUE(parse.holds);
  budget.MakeRoomToKeep(document, 2 * kMB);
  EXPECT_FALSE(parse.holds) << "6 MB of the text's expected 9 would not fit beside it";
  // ...and what the read then took, the copy included, is the measure for the next one.
  parse.inUse = 6 * kMB;
  parse.holds = true;
  budget.NoteKept(parse);
  const std::size_t inUseBefore = budget.InUseBytes();
  document.Take(9 * kMB);
  EXPECT_FALSE(budget.FitsAlone(document, inUseBefore, 2 * kMB));
  document.inUse = 0;
  budget.MakeRoomToKeep(document, 2 * kMB);
  EXPECT_TRUE(parse.holds) << "a text expected not to fit alone costs the other kept thing nothing";
  // Past the bound, the oldest kept thing goes first; what cannot be dropped stays.
  document.inUse = 3 * kMB;
  document.holds = true;
  budget.NoteKept(document);
  engineHeap.inUse = 2 * kMB;
  EXPECT_TRUE(budget.Settle());
  EXPECT_FALSE(parse.holds);
  EXPECT_TRUE(document.holds);
  EXPECT_TRUE(budget.DropEverything());
  EXPECT_FALSE(document.holds);
  EXPECT_EQ(budget.HeldBytes(), 2 * kMB);
}

}  // namespace
