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
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/detail/pool.h"
#include "json/detail/text.h"

namespace qjnames {

class SharedNames {
 public:
  SharedNames() = default;
  ~SharedNames() {
    if (!entries_) return;
    for (Entry& entry : *entries_) Forget(entry);
  }
  SharedNames(const SharedNames&) = delete;
  SharedNames& operator=(const SharedNames&) = delete;

  // `target` gets the name of `n` ASCII units at `raw` (bytes or UTF-16 units): the block of the same name read
  // before, or a block of its own, which later fields of that name may share. Throws std::bad_alloc as Assign
  // does.
  template <typename Unit>
  void Assign(TqjText& target, const Unit* raw, std::size_t n, qjpool::Cursor& pool) {
    if (!qjpool::kSharesBlocks || n <= sizeof(void*) || n > kLongestShared) return Copy(target, raw, n, pool);
    if (!entries_) entries_ = std::make_unique<Entries>();  // a text of short names never needs them
    const std::uint32_t hash = Hash(raw, n);
    Entry& entry = (*entries_)[hash % kEntries];
    if (entry.hash == hash && Holds(entry.text, raw, n)) {
      if (entry.spareHolds == 0) TakeHolds(entry, kHoldsAtOnce, entry.text);
      --entry.spareHolds;
      entry.shared = true;
      target.ShareBlock(entry.text);
      return;
    }
    Copy(target, raw, n, pool);
    // A name already shared keeps its entry: two names that meet there in turns would otherwise take each
    // other's place on every field. One read once (a key of a map, say) makes room.
    if (entry.shared) return;
    Forget(entry);
    // The entry holds the block too, so that its chunk stays while the entry does, whatever pairs are freed.
    TakeHolds(entry, 1 + kHoldsAtOnce, target);
    entry.text.ShareBlock(target);
    --entry.spareHolds;
    entry.hash = hash;
  }

 private:
  static constexpr std::size_t kEntries = 256;
  // Longer names are rare, and seldom repeated.
  static constexpr std::size_t kLongestShared = 64;
  // Holds are taken from the chunk some at a time: each is an atomic change of its count.
  static constexpr std::intptr_t kHoldsAtOnce = 32;

  struct Entry {
    std::uint32_t hash = 0;
    bool shared = false;           // a later field has held its block
    std::intptr_t spareHolds = 0;  // holds taken and not yet handed to a field
    TqjText text;                  // shares the block; empty for an unused entry
  };
  using Entries = std::array<Entry, kEntries>;

  // From the name's first, middle and last words, which lie inside it: it is longer than a pointer.
  template <typename Unit>
  static std::uint32_t Hash(const Unit* raw, std::size_t n) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
    const std::size_t size = n * sizeof(Unit);
    std::uintptr_t head;
    std::uintptr_t middle;
    std::uintptr_t tail;
    std::memcpy(&head, bytes, sizeof head);
    std::memcpy(&middle, bytes + (size - sizeof middle) / 2, sizeof middle);
    std::memcpy(&tail, bytes + size - sizeof tail, sizeof tail);
    const std::uint64_t mixed = (std::uint64_t(head) * 0x9E3779B97F4A7C15u) ^
                                (std::uint64_t(middle) * 0xC2B2AE3D27D4EB4Fu) ^
                                ((std::uint64_t(tail) + n) * 0x165667B19E3779F9u);
    return static_cast<std::uint32_t>(mixed >> 32);
  }
  static void Copy(TqjText& target, const unsigned char* raw, std::size_t n, qjpool::Cursor& pool) {
    target.AssignUnits(raw, n, pool);
  }
  static void Copy(TqjText& target, const char16_t* raw, std::size_t n, qjpool::Cursor& pool) {
    target.AssignAsciiUnits(raw, n, pool);
  }
  // A word at a time, the last word overlapping the ones before (the name is longer than one).
  static bool Holds(const TqjText& text, const unsigned char* raw, std::size_t n) noexcept {
    if (text.size() != n || text.IsWide()) return false;
    const unsigned char* own = text.NarrowView().data();
    const auto equalWord = [&](std::size_t at) {
      std::uintptr_t ours;
      std::uintptr_t theirs;
      std::memcpy(&ours, own + at, sizeof ours);
      std::memcpy(&theirs, raw + at, sizeof theirs);
      return ours == theirs;
    };
    for (std::size_t i = 0; i + sizeof(std::uintptr_t) < n; i += sizeof(std::uintptr_t)) {
      if (!equalWord(i)) return false;
    }
    return equalWord(n - sizeof(std::uintptr_t));
  }
  static bool Holds(const TqjText& text, const char16_t* raw, std::size_t n) noexcept {
    if (text.size() != n || text.IsWide()) return false;
    const unsigned char* own = text.NarrowView().data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time, the last eight overlapping the ones before: most names are compared in two steps.
    if (n >= 8) {
      const auto equal8 = [&](std::size_t at) {
        const __m128i ours = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(own + at)),
                                               _mm_setzero_si128());
        const __m128i theirs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + at));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(ours, theirs)) == 0xFFFF;
      };
      for (; i + 8 < n; i += 8) {
        if (!equal8(i)) return false;
      }
      return equal8(n - 8);
    }
#endif
    for (; i < n; ++i) {
      if (own[i] != raw[i]) return false;
    }
    return true;
  }
  // (Under AddressSanitizer nothing is shared, and nothing reaches these with holds to take or give back.)
  static void TakeHolds(Entry& entry, std::intptr_t count, [[maybe_unused]] const TqjText& holder) noexcept {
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

  std::unique_ptr<Entries> entries_;
};

}  // namespace qjnames
