#include "json/detail/name_arena.h"

#include <new>
#include <stdexcept>

#include "runtime/checked_size.h"

namespace qjnames {

unsigned char* Arena::EmptyBase() noexcept {
  // All zero: a sentinel at level 0 linked to itself, an arena with nothing used and no room.
  alignas(kUnit) static unsigned char empty[sizeof(TqjBalNode) + kUnit] = {};
  return empty;
}

void Arena::Grow(std::size_t units, std::uint32_t& root, qjpool::Cursor& cursor) {
  // With no node left, whatever deletions left behind is free again.
  if (root == 0 && base_ != EmptyBase()) SetHeader(0, std::uint32_t(SentinelUnits()));
  const std::size_t used = base_ == EmptyBase() ? SentinelUnits() : Used();
  if (base_ != EmptyBase() && used + units <= Capacity()) return;
  // Growing by doubling keeps the copies to a constant share of the insertions.
  std::size_t wanted = used + units;
  if (base_ != EmptyBase() && wanted < 2 * std::size_t(Capacity())) wanted = 2 * std::size_t(Capacity());
  const std::size_t bytes = runtime::CheckedSizeProduct(wanted, kUnit);
  if constexpr (sizeof(std::size_t) > sizeof(std::uint32_t)) {
    if (wanted > 0xFFFFFFFFu) throw std::length_error("name index beyond 32 GB");
  }
  Arena fresh;
  fresh.base_ = static_cast<unsigned char*>(qjpool::Allocate(cursor, bytes));
  std::memset(fresh.base_, 0, SentinelUnits() * kUnit);
  fresh.SetHeader(0, std::uint32_t(SentinelUnits()));
  fresh.SetHeader(1, std::uint32_t(wanted));
  // Every live node fits: the copy never takes more than the nodes took here.
  root = root == 0 ? 0 : fresh.CopyLive(*this, root);
  Release();
  base_ = fresh.base_;
  fresh.base_ = EmptyBase();
}

std::uint32_t Arena::CopyLive(const Arena& from, std::uint32_t t) noexcept {
  // Pre-order: a parent lies just before its left subtree, which suits look-ups going down.
  const TqjBalNode& old = *from.At(t);
  // An out-of-line name moves with its node (the old block forgets it); the copy is then never larger.
  const bool outOfLine = LengthField(old) == kOutOfLine;
  const std::uint32_t copy = Make(outOfLine ? std::u16string_view() : NameOf(old), old.key,
                                  outOfLine ? LongNameOf(old) : nullptr);
  At(copy)->level = old.level;
  const std::uint32_t left = old.left == 0 ? 0 : CopyLive(from, old.left);
  const std::uint32_t right = old.right == 0 ? 0 : CopyLive(from, old.right);
  At(copy)->left = left;
  At(copy)->right = right;
  return copy;
}

const LongName* Arena::CopyOut(std::u16string_view name, qjpool::Cursor& cursor) {
  const std::size_t bytes =
      runtime::CheckedSizeSum(sizeof(LongName), runtime::CheckedSizeProduct(name.size(), sizeof(char16_t)));
  auto* block = static_cast<LongName*>(qjpool::Allocate(cursor, bytes));
  block->size = name.size();
  std::memcpy(const_cast<char16_t*>(block->Units()), name.data(), name.size() * sizeof(char16_t));
  return block;
}

void Arena::FreeName(TqjBalNode& n) noexcept {
  if (LengthField(n) == kOutOfLine) qjpool::Free(const_cast<LongName*>(LongNameOf(n)));
}

bool Arena::FitsIn(const TqjBalNode& n, std::size_t size) noexcept {
  // What the area surely holds: its bytes were sized for the name it was made with, or for a later one that
  // fitted, and are never fewer than one unit.
  const std::uint32_t field = LengthField(n);
  const std::size_t room = field == kOutOfLine ? kUnit : ((field * sizeof(char16_t) + kUnit - 1) / kUnit) * kUnit;
  return FitsInline(size) && size * sizeof(char16_t) <= (room < kUnit ? kUnit : room);
}

void Arena::Rename(TqjBalNode& n, std::u16string_view name, const LongName* copy) noexcept {
  if (FitsIn(n, name.size())) {
    FreeName(n);
    SetLengthField(n, std::uint32_t(name.size()));
    if (!name.empty()) std::memmove(Area(n), name.data(), name.size() * sizeof(char16_t));
    qjpool::Free(const_cast<LongName*>(copy));
  } else {
    FreeName(n);
    SetLengthField(n, kOutOfLine);
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the pointer's own bytes are copied, to or from unaligned storage.
    std::memcpy(Area(n), &copy, sizeof copy);
  }
}

void Arena::FreeNames(std::uint32_t t) noexcept {
  while (t != 0) {
    FreeName(*At(t));
    FreeNames(At(t)->left);
    t = At(t)->right;
  }
}

void Arena::Clear(std::uint32_t root) noexcept {
  if (base_ == EmptyBase()) return;
  FreeNames(root);
  Release();
}

void Arena::Release() noexcept {
  if (base_ != EmptyBase()) qjpool::Free(base_);
  base_ = EmptyBase();
}

}  // namespace qjnames
