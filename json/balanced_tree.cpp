#include "json/balanced_tree.h"

#include <cstring>
#include <string>

namespace {

// Name order: unit by unit as unsigned 16-bit numbers, a proper prefix first. Names in one object often share
// long beginnings, so equal units are passed four at a time.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline int CompareNames(std::u16string_view a, std::u16string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const char16_t* pa = a.data();
  const char16_t* pb = b.data();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    if (std::memcmp(pa + i, pb + i, 4 * sizeof(char16_t)) != 0) break;
  }
  for (; i < n; ++i) {
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

TqjBalTree::~TqjBalTree() { Clear(); }

std::int32_t TqjBalTree::IndexOf(std::u16string_view ws) const noexcept {
  Link t = froot;
  while (t != 0) {
    const TqjBalNode& n = N(t);
#if defined(__GNUC__)
    // In a large index the nodes below lie outside the caches: both children start on their way while this
    // node's name is compared. A node and its name may straddle two cache lines.
    const char* l = reinterpret_cast<const char*>(farena.At(n.left));
    const char* r = reinterpret_cast<const char*>(farena.At(n.right));
    __builtin_prefetch(l);
    __builtin_prefetch(l + 63);
    __builtin_prefetch(r);
    __builtin_prefetch(r + 63);
#endif
    const int c = CompareNames(ws, qjnames::NameOf(n));
    if (c == 0) return n.key;
    t = c < 0 ? n.left : n.right;
  }
  return -1;
}

bool TqjBalTree::Insert(std::u16string_view ws, std::int32_t x) { return Insert(ws, x, qjpool::ThreadCursor()); }

bool TqjBalTree::Insert(std::u16string_view ws, std::int32_t x, qjpool::Cursor& cursor) {
  // Room first: the descent holds references into the block, which must not move under it.
  farena.Ensure(qjnames::NodeUnits(ws.size()), froot, cursor);
  const qjnames::LongName* outOfLine = qjnames::FitsInline(ws.size()) ? nullptr : qjnames::Arena::CopyOut(ws, cursor);
  const bool added = InsertStep(froot, ws, x, outOfLine);
  if (!added) qjpool::Free(const_cast<qjnames::LongName*>(outOfLine));
  return added;
}

bool TqjBalTree::InsertStep(Link& t, std::u16string_view ws, std::int32_t x, const qjnames::LongName* outOfLine) {
  if (t == 0) {
    t = farena.Make(ws, x, outOfLine);
    return true;
  }
  const int c = CompareNames(ws, qjnames::NameOf(N(t)));
  bool result = false;
  if (c < 0) {
    result = InsertStep(N(t).left, ws, x, outOfLine);
  } else if (c > 0) {
    result = InsertStep(N(t).right, ws, x, outOfLine);
  }
  Skew(t);
  Split(t);
  return result;
}

bool TqjBalTree::Delete(std::u16string_view ws) {
  if (froot == 0) return false;
  // The last node where the search went right, and the last real node on the search path.
  Link deleted = 0;
  Link last = 0;
  return DeleteStep(froot, ws, deleted, last);
}

bool TqjBalTree::DeleteStep(Link& t, std::u16string_view ws, Link& deleted, Link& last) {
  if (t == 0) return false;
  last = t;
  bool result;
  if (CompareNames(ws, qjnames::NameOf(N(t))) < 0) {
    result = DeleteStep(N(t).left, ws, deleted, last);
  } else {
    deleted = t;
    result = DeleteStep(N(t).right, ws, deleted, last);
  }
  if (t == last && deleted != 0 && qjnames::NameOf(N(deleted)) == ws) {
    TqjBalNode& found = N(deleted);
    TqjBalNode& successor = N(t);
    if (deleted != t) {
      // The found node takes its in-order successor's name (whose node goes). An out-of-line name simply
      // changes hands; one that does not fit the found node's area is copied out before anything changes,
      // so that running out of memory leaves the tree as it was.
      const std::u16string_view moved = qjnames::NameOf(successor);
      const bool handOver = qjnames::LengthField(successor) == qjnames::kOutOfLine;
      const qjnames::LongName* copy = nullptr;
      if (handOver) {
        copy = qjnames::LongNameOf(successor);
        qjnames::SetLengthField(successor, 0);  // the block is the found node's now
      } else if (!qjnames::Arena::FitsIn(found, moved.size())) {
        copy = qjnames::Arena::CopyOut(moved, qjpool::ThreadCursor());
      }
      qjnames::Arena::Rename(found, moved, copy);
    }
    LowerKeysAbove(froot, found.key);
    // t holds the removed entry's in-order successor (or the entry itself): its entry takes the found
    // node's place and t's own node goes.
    found.key = successor.key;
    const Link gone = t;
    t = N(t).right;
    qjnames::Arena::FreeName(N(gone));
    last = 0;
    deleted = 0;
    result = true;
  } else if (N(N(t).left).level < N(t).level - 1 || N(N(t).right).level < N(t).level - 1) {
    --N(t).level;
    if (N(N(t).right).level > N(t).level) N(N(t).right).level = N(t).level;
    Skew(t);
    Skew(N(t).right);
    Skew(N(N(t).right).right);
    Split(t);
    Split(N(t).right);
  }
  return result;
}

void TqjBalTree::LowerKeysAbove(Link t, std::int32_t key) noexcept {
  // Node, then left, then right; the recursion is as deep as the tree is high.
  while (t != 0) {
    if (N(t).key > key) --N(t).key;
    LowerKeysAbove(N(t).left, key);
    t = N(t).right;
  }
}

void TqjBalTree::Clear() noexcept {
  farena.Clear(froot);
  froot = 0;
}

std::u16string TqjBalTree::counters() const {
  std::u16string out = u"Balanced tree root node level is ";
  const std::string digits = std::to_string(int(N(froot).level));
  out.append(digits.begin(), digits.end());
  return out;
}
