// Sizes from a host's text that cannot be counted: on the 32-bit build a text of 2 GB and more, whose size in
// units or with a block's header wraps around. Every function that takes such a size refuses it as memory
// that cannot be had, before it allocates anything, and leaves what it held as it was.
#include "json/detail/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "failing_allocation.h"
#include "json/detail/pool.h"

using failing_allocation::FailAt;

namespace {

constexpr std::size_t kMax = SIZE_MAX;

// Whether `fn` refused with std::bad_alloc, as an action reports running out of memory, and did so without
// allocating: the first allocation it made would have failed and been seen.
template <typename Fn>
::testing::AssertionResult RefusesWithoutAllocating(Fn&& fn) {
  const FailAt first(1);
  try {
    fn();
  } catch (const std::bad_alloc&) {
    if (first.Fired()) return ::testing::AssertionFailure() << "refused only when an allocation failed";
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "accepted";
}

// `p`, from where the compiler cannot trace it to its object: the calls below hand a tiny array with a huge
// size, which is never read (the size is refused first), and the compiler would otherwise warn of it.
template <typename Unit>
const Unit* Untraced(const Unit* p) {
  asm("" : "+r"(p));
  return p;
}

TEST(HugeSize, ThePoolRefusesABlockWhoseRoundedSizeWouldWrapAround) {
#if defined(QJPOOL_HEAP_BLOCKS)
  GTEST_SKIP() << "under AddressSanitizer every block is a heap block of its own";
#else
  qjpool::Cursor& cursor = qjpool::ThreadCursor();
  // Within 7 + 16 bytes of the top: rounding up to 8, or then skipping to a 16-byte boundary, would wrap.
  for (const std::size_t size : {kMax, kMax - 6, kMax - 15, kMax - 22}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(RefusesWithoutAllocating([&] { qjpool::Allocate(cursor, size); }));
    EXPECT_TRUE(RefusesWithoutAllocating([&] { qjpool::Allocate(cursor, size, qjpool::kMaxBlockAlignment); }));
  }
  // The cursor still carves: a small block comes as before.
  void* block = qjpool::Allocate(cursor, 24);
  EXPECT_NE(block, nullptr);
  qjpool::Free(block);
#endif
}

TEST(HugeSize, ThePoolsContainerAllocatorRefusesACountWhoseBytesWouldWrapAround) {
  qjpool::Allocator<std::uint64_t> allocator;
  EXPECT_TRUE(RefusesWithoutAllocating([&] { allocator.allocate(kMax / 8 + 1); }));
  EXPECT_TRUE(RefusesWithoutAllocating([&] { allocator.allocate(kMax / 4 + 3); }));
}

TEST(HugeSize, ATextRefusesUnitsWhoseBytesWouldWrapAroundAndKeepsItsText) {
  TqjText text(u"the text before, longer than the inline units");
  qjpool::Cursor& cursor = qjpool::ThreadCursor();
  const char16_t units[1] = {u'x'};
  const unsigned char bytes[1] = {'x'};
  // Half the range and more: 2 GB of bytes widened to units on the 32-bit build.
  for (const std::size_t n : {kMax / 2 + 1, kMax / 2 + 2, kMax}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(RefusesWithoutAllocating([&] { text.AssignUnits(Untraced(units), n, cursor); }));
    EXPECT_TRUE(RefusesWithoutAllocating([&] { text.AssignUnits(Untraced(bytes), n, cursor); }));
    EXPECT_EQ(text.ToUtf16(), u"the text before, longer than the inline units");
  }
}

}  // namespace
