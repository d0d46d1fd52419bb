// Names repeat: the records of a feed, the objects of a list, all name their fields alike, and a name too long
// to sit inside its text costs a block per field. While one text is read, a field whose name was read before
// (as it stands in the text: ASCII, no escape) holds the block of that name instead of a copy of its own. The
// pool hands the block out once per holder (qjpool::AddHolds), so every pair still frees its own name, on any
// thread and in any order, and the chunk goes when the last holder has; a pair renamed later takes a block of
// its own, as before. The tree and every answer are what copies would give: only where the bytes lie changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "json/detail/pool.h"
#include "json/detail/text.h"

namespace qjnames {

class SharedNames {
 public:
  SharedNames() = default;
  ~SharedNames() {
    for (Entry& entry : entries_) Forget(entry);
  }
  SharedNames(const SharedNames&) = delete;
  SharedNames& operator=(const SharedNames&) = delete;

  // `target` gets the name of `n` ASCII units at `raw` (bytes or UTF-16 units): the block of the same name read
  // before, or a block of its own, which later fields of that name share. Throws std::bad_alloc as Assign does.
  template <typename Unit>
  void Assign(TqjText& target, const Unit* raw, std::size_t n, qjpool::Cursor& pool) {
    if (!qjpool::kSharesBlocks || n <= sizeof(void*) || n > kLongestShared) return Copy(target, raw, n, pool);
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<std::uint32_t>(raw[i])) * 16777619u;
    Entry& entry = entries_[hash % kEntries];
    if (entry.hash == hash && Holds(entry.text, raw, n)) {
      if (entry.spareHolds == 0) TakeHolds(entry, kHoldsAtOnce);
      --entry.spareHolds;
      target.ShareBlock(entry.text);
      return;
    }
    Copy(target, raw, n, pool);
    Forget(entry);
    // The entry holds the block too, so that its chunk stays while the entry does, whatever pairs are freed.
    TakeHolds(entry, 1 + kHoldsAtOnce, target);
    entry.text.ShareBlock(target);
    --entry.spareHolds;
    entry.hash = hash;
  }

 private:
  static constexpr std::size_t kEntries = 128;
  // Longer names are rare, and seldom repeated.
  static constexpr std::size_t kLongestShared = 64;
  // Holds are taken from the chunk some at a time: each is an atomic change of its count.
  static constexpr std::intptr_t kHoldsAtOnce = 32;

  struct Entry {
    std::uint32_t hash = 0;
    std::intptr_t spareHolds = 0;  // holds taken and not yet handed to a field
    TqjText text;                  // shares the block; empty for an unused entry
  };

  static void Copy(TqjText& target, const unsigned char* raw, std::size_t n, qjpool::Cursor& pool) {
    target.AssignUnits(raw, n, pool);
  }
  static void Copy(TqjText& target, const char16_t* raw, std::size_t n, qjpool::Cursor& pool) {
    target.AssignAsciiUnits(raw, n, pool);
  }
  template <typename Unit>
  static bool Holds(const TqjText& text, const Unit* raw, std::size_t n) noexcept {
    if (text.size() != n || text.IsWide()) return false;
    const unsigned char* own = text.NarrowView().data();
    for (std::size_t i = 0; i < n; ++i) {
      if (own[i] != raw[i]) return false;
    }
    return true;
  }
  static void TakeHolds(Entry& entry, std::intptr_t count) noexcept { TakeHolds(entry, count, entry.text); }
  static void TakeHolds(Entry& entry, std::intptr_t count, const TqjText& holder) noexcept {
#ifndef QJPOOL_HEAP_BLOCKS
    qjpool::AddHolds(holder.SharableBlock(), count);
#endif
    entry.spareHolds += count;
  }
  // The entry's own hold and its spare ones go back.
  static void Forget(Entry& entry) noexcept {
#ifndef QJPOOL_HEAP_BLOCKS
    if (entry.spareHolds != 0) qjpool::AddHolds(entry.text.SharableBlock(), -entry.spareHolds);
#endif
    entry.spareHolds = 0;
    entry.text = TqjText();
  }

  std::array<Entry, kEntries> entries_{};
};

}  // namespace qjnames
