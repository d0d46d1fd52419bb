#include "json/balanced_tree.h"

#include <cstring>
#include <new>
#include <string>

#include "json/detail/pool.h"

namespace {

TqjBalNode gSentinel{&gSentinel, &gSentinel, 0, 0, {}};

// Name order: unit by unit as unsigned 16-bit numbers, a proper prefix first. Names in one object often share
// long beginnings, so equal units are passed four at a time.
int CompareNames(std::u16string_view a, std::u16string_view b) noexcept {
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

TqjBalTree::TqjBalTree() noexcept : fdeleted(&gSentinel), flast(&gSentinel), fbottom(&gSentinel), froot(&gSentinel) {}

namespace {

// A node's name normally sits right behind the node, in the same pool block.
const char16_t* InlineName(const TqjBalNode* t) noexcept { return reinterpret_cast<const char16_t*>(t + 1); }

}  // namespace

std::u16string_view TqjBalTree::CopyName(std::u16string_view ws, qjpool::Cursor& cursor) {
  if (ws.empty()) return {};
  auto* units = static_cast<char16_t*>(qjpool::Allocate(cursor, ws.size() * sizeof(char16_t)));
  std::memcpy(units, ws.data(), ws.size() * sizeof(char16_t));
  return {units, ws.size()};
}

void TqjBalTree::FreeNode(PqjBalNode t) noexcept {
  // A name taken over from another node (Delete) has a block of its own.
  if (!t->nm.empty() && t->nm.data() != InlineName(t)) qjpool::Free(const_cast<char16_t*>(t->nm.data()));
  t->~TqjBalNode();
  qjpool::Free(t);
}

TqjBalTree::~TqjBalTree() { Clear(); }

std::int32_t TqjBalTree::IndexOf(std::u16string_view ws) const noexcept {
  PqjBalNode t = froot;
  while (t != fbottom) {
#if defined(__GNUC__)
    // In a large index the nodes below lie outside the caches: both children start on their way while this
    // node's name is compared. A node and its name may straddle two cache lines.
    __builtin_prefetch(t->left);
    __builtin_prefetch(reinterpret_cast<const char*>(t->left) + 63);
    __builtin_prefetch(t->right);
    __builtin_prefetch(reinterpret_cast<const char*>(t->right) + 63);
#endif
    const int c = CompareNames(ws, t->nm);
    if (c == 0) return t->key;
    t = c < 0 ? t->left : t->right;
  }
  return -1;
}

bool TqjBalTree::Insert(std::u16string_view ws, std::int32_t x) { return InsertStep(froot, ws, x, qjpool::ThreadCursor()); }

bool TqjBalTree::Insert(std::u16string_view ws, std::int32_t x, qjpool::Cursor& cursor) {
  return InsertStep(froot, ws, x, cursor);
}

bool TqjBalTree::InsertStep(PqjBalNode& t, std::u16string_view ws, std::int32_t x, qjpool::Cursor& cursor) {
  if (t == fbottom) {
    void* memory = qjpool::Allocate(cursor, sizeof(TqjBalNode) + ws.size() * sizeof(char16_t));
    auto* node = new (memory) TqjBalNode{fbottom, fbottom, 1, x, {}};
    if (!ws.empty()) {
      std::memcpy(const_cast<char16_t*>(InlineName(node)), ws.data(), ws.size() * sizeof(char16_t));
      node->nm = {InlineName(node), ws.size()};
    }
    t = node;
    return true;
  }
  const int c = CompareNames(ws, t->nm);
  bool result = false;
  if (c < 0) {
    result = InsertStep(t->left, ws, x, cursor);
  } else if (c > 0) {
    result = InsertStep(t->right, ws, x, cursor);
  }
  Skew(t);
  Split(t);
  return result;
}

bool TqjBalTree::Delete(std::u16string_view ws) {
  fdeleted = fbottom;
  const bool result = DeleteStep(froot, ws);
  flast = fbottom;
  return result;
}

bool TqjBalTree::DeleteStep(PqjBalNode& t, std::u16string_view ws) {
  if (t == fbottom) return false;
  flast = t;
  bool result;
  if (CompareNames(ws, t->nm) < 0) {
    result = DeleteStep(t->left, ws);
  } else {
    fdeleted = t;
    result = DeleteStep(t->right, ws);
  }
  if (t == flast && fdeleted != fbottom && fdeleted->nm == ws) {
    // The found node takes a copy of its in-order successor's name (which goes with the successor's node),
    // made before anything changes so that running out of memory leaves the tree as it was.
    const std::u16string_view moved = fdeleted != t ? CopyName(t->nm, qjpool::ThreadCursor()) : fdeleted->nm;
    LowerKeysAbove(froot, fdeleted->key);
    // t holds the removed entry's in-order successor (or the entry itself): its entry takes the found
    // node's place and t's own node goes.
    fdeleted->key = t->key;
    if (fdeleted != t) {
      if (!fdeleted->nm.empty() && fdeleted->nm.data() != InlineName(fdeleted)) {
        qjpool::Free(const_cast<char16_t*>(fdeleted->nm.data()));
      }
      fdeleted->nm = moved;
    }
    PqjBalNode gone = t;
    t = t->right;
    FreeNode(gone);
    flast = fbottom;
    fdeleted = fbottom;
    result = true;
  } else if (t->left->level < t->level - 1 || t->right->level < t->level - 1) {
    --t->level;
    if (t->right->level > t->level) t->right->level = t->level;
    Skew(t);
    Skew(t->right);
    Skew(t->right->right);
    Split(t);
    Split(t->right);
  }
  return result;
}

void TqjBalTree::LowerKeysAbove(PqjBalNode t, std::int32_t key) noexcept {
  // Node, then left, then right; the recursion is as deep as the tree is high.
  while (t != fbottom) {
    if (t->key > key) --t->key;
    LowerKeysAbove(t->left, key);
    t = t->right;
  }
}

void TqjBalTree::FreeSubtree(PqjBalNode t) noexcept {
  if (t == fbottom) return;
  FreeSubtree(t->left);
  FreeSubtree(t->right);
  FreeNode(t);
}

void TqjBalTree::Clear() noexcept {
  if (froot != fbottom) FreeSubtree(froot);
  froot = fbottom;
  fdeleted = fbottom;
}

std::u16string TqjBalTree::counters() const {
  std::u16string out = u"Balanced tree root node level is ";
  const std::string digits = std::to_string(int(froot->level));
  out.append(digits.begin(), digits.end());
  return out;
}
