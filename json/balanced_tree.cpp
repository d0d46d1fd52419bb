#include "json/balanced_tree.h"

#include <string>

TqjBalTree::TqjBalTree() noexcept : fsentinel{nullptr, nullptr, 0, 0, {}} {
  fbottom = &fsentinel;
  fbottom->left = fbottom;
  fbottom->right = fbottom;
  froot = fbottom;
  fdeleted = fbottom;
  flast = fbottom;
}

TqjBalTree::~TqjBalTree() { Clear(); }

// The sentinel is never restructured: rotating it would raise its level and break every path's end.
void TqjBalTree::Skew(PqjBalNode& t) noexcept {
  if (t == fbottom || t->left->level != t->level) return;
  PqjBalNode l = t->left;
  t->left = l->right;
  l->right = t;
  t = l;
}

void TqjBalTree::Split(PqjBalNode& t) noexcept {
  if (t == fbottom || t->right->right->level != t->level) return;
  PqjBalNode r = t->right;
  t->right = r->left;
  r->left = t;
  ++r->level;
  t = r;
}

std::int32_t TqjBalTree::IndexOf(std::u16string_view ws) const noexcept {
  PqjBalNode t = froot;
  while (t != fbottom) {
    const int c = ws.compare(t->nm);
    if (c == 0) return t->key;
    t = c < 0 ? t->left : t->right;
  }
  return -1;
}

bool TqjBalTree::Insert(std::u16string_view ws, std::int32_t x) { return InsertStep(froot, ws, x); }

bool TqjBalTree::InsertStep(PqjBalNode& t, std::u16string_view ws, std::int32_t x) {
  if (t == fbottom) {
    t = new TqjBalNode{fbottom, fbottom, 1, x, std::u16string(ws)};
    return true;
  }
  const int c = ws.compare(t->nm);
  bool result = false;
  if (c < 0) {
    result = InsertStep(t->left, ws, x);
  } else if (c > 0) {
    result = InsertStep(t->right, ws, x);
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
  if (ws.compare(t->nm) < 0) {
    result = DeleteStep(t->left, ws);
  } else {
    fdeleted = t;
    result = DeleteStep(t->right, ws);
  }
  if (t == flast && fdeleted != fbottom && fdeleted->nm == ws) {
    LowerKeysAbove(froot, fdeleted->key);
    // t holds the removed entry's in-order successor (or the entry itself): its entry takes the found
    // node's place and t's own node goes.
    fdeleted->key = t->key;
    if (fdeleted != t) fdeleted->nm = std::move(t->nm);
    PqjBalNode gone = t;
    t = t->right;
    delete gone;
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
  delete t;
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
