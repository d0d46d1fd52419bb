// Where the nodes of one name index live: a single pool block (json/detail/pool.h) of 8-byte units. A node is
// a 16-byte head (two 32-bit links, the position, the level and the name's length) followed right away by
// the name's UTF-16 units, rounded up to 8 bytes and never less than 8. A link is the node's offset in
// 8-byte units, so 32 bits reach 32 GB of nodes; link 0 is the sentinel, a node at level 0 whose links lead
// to itself and whose name area holds the block's fill and capacity.
//
// A name that no longer fits its node's area (the AA deletion moves a successor's name into the found node)
// or whose length does not fit 24 bits is kept out of line: the area then holds the address of a pool block
// that starts with the length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/detail/pool.h"

struct TqjBalNode {
  std::uint32_t left;   // smaller names; 0 (the sentinel) when empty
  std::uint32_t right;  // greater names; 0 when empty
  std::int32_t key;     // position of the name's field in the object
  std::uint8_t level;   // 1 at the bottom of the tree, 0 only for the sentinel
  std::uint8_t length[3];  // units of the name, little end first; kOutOfLine when the area holds an address
};
static_assert(sizeof(TqjBalNode) == 16, "a node head is two 8-byte units");
static_assert(offsetof(TqjBalNode, length) == offsetof(TqjBalNode, level) + 1, "level and length share a word");

namespace qjnames {

constexpr std::size_t kUnit = 8;
constexpr std::uint32_t kOutOfLine = 0xFFFFFF;

inline std::uint32_t LengthField(const TqjBalNode& n) noexcept {
  // One load for the level and the length together (both our targets are little-endian).
  std::uint32_t word;
  std::memcpy(&word, &n.level, sizeof word);
  return word >> 8;
}
inline void SetLengthField(TqjBalNode& n, std::uint32_t v) noexcept {
  n.length[0] = std::uint8_t(v);
  n.length[1] = std::uint8_t(v >> 8);
  n.length[2] = std::uint8_t(v >> 16);
}
inline char16_t* Area(TqjBalNode& n) noexcept { return reinterpret_cast<char16_t*>(&n + 1); }
inline const char16_t* Area(const TqjBalNode& n) noexcept { return reinterpret_cast<const char16_t*>(&n + 1); }

// An out-of-line name: its length, then its units.
struct LongName {
  std::size_t size;
  const char16_t* Units() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }
};

inline const LongName* LongNameOf(const TqjBalNode& n) noexcept {
  const LongName* block;
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the pointer's own bytes are copied, to or from unaligned storage.
  std::memcpy(&block, Area(n), sizeof block);
  return block;
}

inline std::u16string_view NameOf(const TqjBalNode& n) noexcept {
  const std::uint32_t field = LengthField(n);
  if (field != kOutOfLine) return {Area(n), field};
  const LongName* block = LongNameOf(n);
  return {block->Units(), block->size};
}

// Whether a name of `size` units can be kept in its node.
inline bool FitsInline(std::size_t size) noexcept { return size < kOutOfLine; }

// 8-byte units that a node with a name of `size` units takes.
inline std::size_t NodeUnits(std::size_t size) noexcept {
  const std::size_t areaBytes = FitsInline(size) ? size * sizeof(char16_t) : sizeof(void*);
  const std::size_t area = (areaBytes + kUnit - 1) / kUnit;
  return sizeof(TqjBalNode) / kUnit + (area == 0 ? 1 : area);
}

class Arena {
 public:
  Arena() noexcept = default;
  ~Arena() { Release(); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  TqjBalNode* At(std::uint32_t link) const noexcept {
    return reinterpret_cast<TqjBalNode*>(base_ + std::size_t(link) * kUnit);
  }
  std::uint32_t Used() const noexcept { return Header(0); }
  std::uint32_t Capacity() const noexcept { return Header(1); }

  // Makes sure `units` more 8-byte units fit without moving the block. Growing copies the live nodes
  // reachable from `root` (and rewrites it), leaving out whatever deletions left behind.
  void Ensure(std::size_t units, std::uint32_t& root, qjpool::Cursor& cursor) {
    if (root != 0 && Used() + units <= Capacity()) return;
    Grow(units, root, cursor);
  }
  // A new node for `name` at the bottom of the tree; the room must be there (Ensure). A name that does not
  // fit inline comes as its out-of-line copy, which the node then owns.
  std::uint32_t Make(std::u16string_view name, std::int32_t key, const LongName* outOfLine) noexcept {
    const std::uint32_t link = Used();
    TqjBalNode& n = *At(link);
    n.left = 0;
    n.right = 0;
    n.key = key;
    n.level = 1;
    if (outOfLine == nullptr) {
      SetLengthField(n, std::uint32_t(name.size()));
      if (!name.empty()) std::memcpy(Area(n), name.data(), name.size() * sizeof(char16_t));
      SetHeader(0, std::uint32_t(link + NodeUnits(name.size())));
    } else {
      SetLengthField(n, kOutOfLine);
      // NOLINTNEXTLINE(bugprone-sizeof-expression): the pointer's own bytes are copied, to or from unaligned storage.
      std::memcpy(Area(n), &outOfLine, sizeof outOfLine);
      SetHeader(0, std::uint32_t(link + NodeUnits(kOutOfLine)));
    }
    return link;
  }
  // A copy of `name` out of line, for a node to own (Make, Rename).
  static const LongName* CopyOut(std::u16string_view name, qjpool::Cursor& cursor);
  // Gives the node's out-of-line block (if it has one) back to the pool.
  static void FreeName(TqjBalNode& n) noexcept;
  // Whether a name of `size` units fits the node's own area.
  static bool FitsIn(const TqjBalNode& n, std::size_t size) noexcept;
  // Sets the node's name to `name`, in its own area when it fits there, else to the given out-of-line copy
  // (which the node then owns; unused otherwise, and freed). `name` may be another node's name.
  static void Rename(TqjBalNode& n, std::u16string_view name, const LongName* copy) noexcept;
  // Frees every out-of-line name reachable from `root` and the block itself.
  void Clear(std::uint32_t root) noexcept;
  // Trades blocks with `other`; links are offsets into the block, so every node stays valid.
  void Swap(Arena& other) noexcept {
    unsigned char* const mine = base_;
    base_ = other.base_;
    other.base_ = mine;
  }

 private:
  static constexpr std::size_t SentinelUnits() noexcept { return sizeof(TqjBalNode) / kUnit + 1; }
  std::uint32_t Header(int i) const noexcept {
    std::uint32_t v;
    std::memcpy(&v, base_ + sizeof(TqjBalNode) + std::size_t(i) * sizeof v, sizeof v);
    return v;
  }
  void SetHeader(int i, std::uint32_t v) noexcept {
    std::memcpy(base_ + sizeof(TqjBalNode) + std::size_t(i) * sizeof v, &v, sizeof v);
  }
  void Grow(std::size_t units, std::uint32_t& root, qjpool::Cursor& cursor);
  std::uint32_t CopyLive(const Arena& from, std::uint32_t t) noexcept;
  void FreeNames(std::uint32_t t) noexcept;
  void Release() noexcept;

  // The empty arena's only node, shared by every empty index and never written.
  static unsigned char* EmptyBase() noexcept;

  unsigned char* base_ = EmptyBase();
};

}  // namespace qjnames
