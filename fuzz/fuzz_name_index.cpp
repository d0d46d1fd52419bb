// The name index (an AA tree) against std::map, driven by the fuzzer's bytes: inserts, deletes, look-ups and
// the odd clear. After every step the tree answers as the map does, holds the map's names in the map's order
// (std::u16string orders by unsigned code units, as the index does), and keeps the AA invariants.
//
// Names come from a small alphabet so that they collide, share prefixes and sort across the sign bit of a
// 16-bit unit; positions are any 16-bit signed value, since the index itself puts no bound on them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "json/balanced_tree.h"

namespace {

using Model = std::map<std::u16string, std::int32_t>;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "name index broken: %s\n", what);
  std::abort();
}

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool Empty() const { return p_ == end_; }
  std::uint8_t Next() { return p_ == end_ ? 0 : *p_++; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

std::u16string NextName(Bytes& in) {
  static constexpr char16_t kAlphabet[] = {u'a', u'b', u'A', u'\0', 0x00E9, 0x7FFF, 0x8000, 0xFFFF};
  const std::uint8_t b = in.Next();
  std::u16string name;
  for (int i = 0; i < (b & 3); ++i) name += kAlphabet[(b >> (2 + 2 * i)) & 7];
  return name;
}

// Checks the subtree under t against the model's entries from `it` on, in order, and moves `it` past them.
void CheckSubtree(const TqjBalTree& tree, const TqjBalNode* t, Model::const_iterator& it, const Model& model) {
  const TqjBalNode* bottom = tree.Bottom();
  if (t == bottom) return;
  const TqjBalNode* l = tree.Left(t);
  const TqjBalNode* r = tree.Right(t);
  if (t->level == 0) Fail("a node at level 0");
  if (l->level + 1 != t->level) Fail("left child not one level lower");
  if (r->level != t->level && r->level + 1 != t->level) Fail("right child more than one level lower");
  if (tree.Right(r)->level >= t->level) Fail("right grandchild at the node's level");
  if (t->level > 1 && (l == bottom || r == bottom)) Fail("a node above level 1 without two children");
  CheckSubtree(tree, l, it, model);
  if (it == model.end() || it->first != TqjBalTree::Name(t)) Fail("names or their order differ from the model");
  if (it->second != t->key) Fail("a position differs from the model");
  ++it;
  CheckSubtree(tree, r, it, model);
}

void Check(const TqjBalTree& tree, const Model& model) {
  const TqjBalNode* bottom = tree.Bottom();
  if (bottom->level != 0 || tree.Left(bottom) != bottom || tree.Right(bottom) != bottom) Fail("the sentinel changed");
  auto it = model.cbegin();
  CheckSubtree(tree, tree.Root(), it, model);
  if (it != model.cend()) Fail("the tree holds fewer names than the model");
  const std::u16string expected = u"Balanced tree root node level is " +
                                  [&] {
                                    const std::string digits = std::to_string(tree.Root()->level);
                                    return std::u16string(digits.begin(), digits.end());
                                  }();
  if (tree.counters() != expected) Fail("counters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  TqjBalTree tree;
  Model model;
  while (!in.Empty()) {
    const std::uint8_t op = in.Next();
    if (op == 0xFF) {
      tree.Clear();
      model.clear();
    } else if (op % 3 == 0) {
      const std::u16string name = NextName(in);
      const std::uint8_t high = in.Next();
      const auto x = static_cast<std::int32_t>(static_cast<std::int16_t>(high << 8 | in.Next()));
      const bool added = model.emplace(name, x).second;
      if (tree.Insert(name, x) != added) Fail("Insert answered otherwise than the model");
    } else if (op % 3 == 1) {
      const std::u16string name = NextName(in);
      const auto found = model.find(name);
      const bool present = found != model.end();
      if (present) {
        const std::int32_t removed = found->second;
        model.erase(found);
        for (auto& entry : model) {
          if (entry.second > removed) --entry.second;
        }
      }
      if (tree.Delete(name) != present) Fail("Delete answered otherwise than the model");
    } else {
      const std::u16string name = NextName(in);
      const auto found = model.find(name);
      if (tree.IndexOf(name) != (found == model.end() ? -1 : found->second)) Fail("IndexOf");
    }
    Check(tree, model);
  }
  return 0;
}
