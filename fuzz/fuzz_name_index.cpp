// The name index, driven by the fuzzer's bytes, twice over:
// - the AA tree against std::map: inserts, deletes, look-ups and the odd clear. After every step the tree
//   answers as the map does, holds the map's names in the map's order (std::u16string orders by unsigned code
//   units, as the index does), and keeps the AA invariants;
// - a read object, whose index waits for its first use, against the same object built field by field: both
//   get the same changes (adding, deleting and replacing fields, element-level ones through the base list
//   included, renaming pairs) mixed with look-ups, and answer every look-up alike.
//
// Names come from a small alphabet so that they collide, share prefixes and sort across the sign bit of a
// 16-bit unit; positions are any 16-bit signed value, since the index itself puts no bound on them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "json/uQjJSON.h"
#include "tests/support/tree_difference.h"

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

void TreeAgainstMap(Bytes in) {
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
}

// A JSON string literal of `name`, every unit escaped: an escape gives its character whatever the code page.
std::u16string Quoted(const std::u16string& name) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string out = u"\"";
  for (char16_t c : name) {
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
  }
  return out + u"\"";
}

void CompareObjects(const TqjJSONobject& read, const TqjJSONobject& built, const std::set<std::u16string>& names) {
  if (read.GetCount() != built.GetCount()) Fail("counts differ");
  // Names read through escapes and names given as UTF-16 are held alike: narrow exactly when every unit is
  // below U+0100, and equal unit by unit.
  for (std::int32_t i = 0; i < read.GetCount(); ++i) {
    const TqjJSONbase* a = read.GetChild(i);
    const TqjJSONbase* b = built.GetChild(i);
    if ((a == nullptr) != (b == nullptr)) Fail("a null element on one side only");
    if (a == nullptr || a->ValueClass() != TqjValueClass::Pair) continue;
    const TqjText& x = static_cast<const TqjJSONobjectmethod*>(a)->Name();
    const TqjText& y = static_cast<const TqjJSONobjectmethod*>(b)->Name();
    if (!test_support::HeldInItsForm(x) || !test_support::HeldInItsForm(y)) Fail("a name held in the wrong form");
    if (!(x == y) || x.ToUtf16() != y.ToUtf16()) Fail("names differ");
  }
  if (TqjJSON::GenerateText(&read) != TqjJSON::GenerateText(&built)) Fail("texts differ");
  for (const std::u16string& name : names) {
    if (read.IndexOfName(name) != built.IndexOfName(name)) Fail("a read object's look-up differs from a built one's");
    const TqjJSONbase* a = read.OldGetField(name);
    const TqjJSONbase* b = built.OldGetField(name);
    if ((a == nullptr) != (b == nullptr) || TqjJSON::GenerateText(a) != TqjJSON::GenerateText(b)) Fail("field values differ");
  }
}

void ReadAgainstBuilt(Bytes in) {
  std::set<std::u16string> names;
  std::u16string text = u"{";
  auto built = TqjJSONobject::Generate(true);
  const int fields = in.Next() % 12;
  for (int i = 0; i < fields; ++i) {
    const std::u16string name = NextName(in);
    names.insert(name);
    if (i > 0) text += u',';
    text += Quoted(name) + u":" + char16_t(u'0' + i % 10);
    built->Add(name, i % 10);
  }
  text += u'}';
  std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(text);
  if (!root || root->ValueClass() != TqjValueClass::Object) Fail("the reader refused an object");
  TqjJSONobject* both[] = {static_cast<TqjJSONobject*>(root.get()), built.get()};
  while (!in.Empty()) {
    const std::uint8_t op = in.Next();
    const std::u16string name = NextName(in);
    names.insert(name);
    // From -1 to Count: out of range on both sides now and then.
    const std::int32_t idx = std::int32_t(in.Next() % (both[0]->GetCount() + 2)) - 1;
    const bool inRange = idx >= 0 && idx < both[0]->GetCount();
    for (TqjJSONobject* o : both) {
      switch (op % 8) {
        case 0:
          o->Add(name, int(op));
          break;
        case 1:
          o->Delete(idx);
          break;
        case 2:
          o->TqjJSONcustomlist::Delete(idx);
          break;
        case 3: {
          auto pair = TqjJSONobjectmethod::Generate(name, TqjJSONnumber::Generate(op));
          o->TqjJSONcustomlist::SetChild(idx, pair.get());
          if (inRange) (void)pair.release();
          break;
        }
        case 4:
          o->TqjJSONcustomlist::SetChild(idx, nullptr);
          break;
        case 5:
          if (TqjJSONbase* e = o->GetChild(idx); e != nullptr && e->ValueClass() == TqjValueClass::Pair) {
            static_cast<TqjJSONobjectmethod*>(e)->SetName(name);
          }
          break;
        case 6:
          o->TqjJSONcustomlist::Add(TqjJSONobjectmethod::Generate(name, TqjJSONnumber::Generate(op)));
          break;
        default:
          break;
      }
    }
    // A look-up builds the read object's index, so the objects are compared only now and then, and a run of
    // changes comes before the first look-up.
    if (op % 8 == 7) CompareObjects(*both[0], *both[1], names);
  }
  CompareObjects(*both[0], *both[1], names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TreeAgainstMap(Bytes(data, size));
  ReadAgainstBuilt(Bytes(data, size));
  return 0;
}
