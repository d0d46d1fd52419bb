/*
 * Checks that size arithmetic either gives the exact result or refuses it. SizeProductFits and
 * SizeSumFits report whether a product or sum fits in size_t. CheckedSizeProduct and
 * CheckedSizeSum return that value or throw std::bad_alloc, and CheckedInt32Size caps a length at
 * INT32_MAX the same way. Each table row gives operands and the expected answer, and every row is
 * checked through both the predicate and the throwing form.
 */
#include "runtime/checked_size.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

constexpr std::size_t kMax = SIZE_MAX;
// The sizes of a text of 2 GB and more on the 32-bit build, and their like at the top of a 64-bit one.
constexpr std::size_t kHalf = kMax / 2 + 1;

// Overflow cases traced through the rows: kMax / 3 + 1 times 3 exceeds kMax by 2. kHalf times 2 is
// exactly 2^N, which wraps to 0. (kMax / 4 + 2) times 4 is 2^N + 4, which wraps to 4. In each case
// a plain multiplication would yield a small size instead of an error.
TEST(CheckedSize, ProductsThatFitAreExactAndTheRestAreMemoryThatCannotBeHad) {
  const struct {
    const char* what;
    std::size_t count, unit;
    bool fits;
  } cases[] = {
      {"nothing", 0, 2, true},
      {"units of no size", kMax, 0, true},
      {"one unit", 1, 2, true},
      {"the largest count of two-byte units", kMax / 2, 2, true},
      {"one unit more: 2 GB of bytes widened on a 32-bit build", kHalf, 2, false},
      {"the whole range in bytes", kMax, 1, true},
      {"the whole range in units", kMax, 2, false},
      {"three bytes a unit just below the top", kMax / 3, 3, true},
      {"three bytes a unit just past it", kMax / 3 + 1, 3, false},
      {"a product that wraps to exactly zero", kHalf, 2, false},
      {"a product that wraps to a small number", kMax / 4 + 2, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runtime::SizeProductFits(c.count, c.unit), c.fits);
    if (c.fits) {
      EXPECT_EQ(runtime::CheckedSizeProduct(c.count, c.unit), c.count * c.unit);
    } else {
      EXPECT_THROW(runtime::CheckedSizeProduct(c.count, c.unit), std::bad_alloc);
    }
  }
}

// 16 plus (kMax - 15) is kMax + 1 and wraps to 0; kHalf plus kHalf wraps the same way.
TEST(CheckedSize, SumsThatFitAreExactAndTheRestAreMemoryThatCannotBeHad) {
  const struct {
    const char* what;
    std::size_t a, b;
    bool fits;
  } cases[] = {
      {"nothing", 0, 0, true},
      {"a terminator after a text", 10, 1, true},
      {"the top exactly", kMax - 1, 1, true},
      {"one past the top: a terminator after the largest text", kMax, 1, false},
      {"a header before a block at the top", 16, kMax - 16, true},
      {"a header before a block past it", 16, kMax - 15, false},
      {"two halves", kHalf, kHalf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runtime::SizeSumFits(c.a, c.b), c.fits);
    // The operands are also swapped, so the answer cannot depend on their order.
    EXPECT_EQ(runtime::SizeSumFits(c.b, c.a), c.fits);
    if (c.fits) {
      EXPECT_EQ(runtime::CheckedSizeSum(c.a, c.b), c.a + c.b);
    } else {
      EXPECT_THROW(runtime::CheckedSizeSum(c.a, c.b), std::bad_alloc);
    }
  }
}

// A length that fits size_t but not a 32-bit signed int is refused with the same bad_alloc as an
// oversized allocation.
TEST(CheckedSize, LengthsForA32BitInterfaceStopAtItsLargest) {
  EXPECT_EQ(runtime::CheckedInt32Size(0), 0);
  EXPECT_EQ(runtime::CheckedInt32Size(INT32_MAX), INT32_MAX);
  EXPECT_THROW(runtime::CheckedInt32Size(std::size_t(INT32_MAX) + 1), std::bad_alloc);
  EXPECT_THROW(runtime::CheckedInt32Size(kMax), std::bad_alloc);
}

}  // namespace
