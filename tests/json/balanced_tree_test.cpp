/*
 * Tests an AA tree that maps UTF-16 names to integer positions. Insert refuses a name already
 * present, IndexOf gives -1 for an absent name, and Delete lowers every larger position by one.
 * CheckNode and IsValidAATree walk the tree through its Bottom sentinel and its Left and Right
 * accessors, check the level rules and collect the entries in order. The model runs compare that
 * list with a std::map after every step.
 */
#include "json/balanced_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the AA rules below t and collects the entries in order. Returns false with a reason on the
// first broken rule.
bool CheckNode(const TqjBalTree& tree, const TqjBalNode* t, std::vector<std::pair<std::u16string, int>>& out,
               std::string& why) {
  const TqjBalNode* bottom = tree.Bottom();
  if (t == bottom) return true;
  const TqjBalNode* left = tree.Left(t);
  const TqjBalNode* right = tree.Right(t);
  // A level-1 node's left child must be at level 0. Only the sentinel is at level 0, so a leaf's
  // left link must point at Bottom.
  if (left->level + 1 != t->level) why = "left child's level is not one lower";
  else if (right->level != t->level && right->level + 1 != t->level) why = "right child's level off";
  else if (tree.Right(right)->level >= t->level) why = "two right links on one level";
  else if (t->level > 1 && (left == bottom || right == bottom)) why = "inner node without two children";
  // This needs `why` to be empty on entry. Returning before the recursion keeps the first broken
  // rule as the reason.
  if (!why.empty()) return false;
  // Left subtree, then the node, then the right subtree: `out` comes out in the order the tree
  // keeps.
  if (!CheckNode(tree, left, out, why)) return false;
  out.emplace_back(TqjBalTree::Name(t), t->key);
  return CheckNode(tree, right, out, why);
}

testing::AssertionResult IsValidAATree(const TqjBalTree& tree, std::vector<std::pair<std::u16string, int>>& out) {
  out.clear();
  const TqjBalNode* bottom = tree.Bottom();
  // The rules in CheckNode depend on the sentinel staying at level 0 and linking to itself. For
  // example, Right(right) may be the sentinel's own right link.
  if (bottom->level != 0 || tree.Left(bottom) != bottom || tree.Right(bottom) != bottom) {
    return testing::AssertionFailure() << "the sentinel changed";
  }
  std::string why;
  if (!CheckNode(tree, tree.Root(), out, why)) return testing::AssertionFailure() << why;
  // Strict less-than, so a repeated name fails as well. std::u16string compares char16_t, which is
  // unsigned.
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (!(out[i - 1].first < out[i].first)) return testing::AssertionFailure() << "names out of order";
  }
  return testing::AssertionSuccess();
}

// The expected text of counters(). The text is ASCII, so widening it one char at a time is exact.
std::u16string Counters(int level) {
  const std::string s = "Balanced tree root node level is " + std::to_string(level);
  return std::u16string(s.begin(), s.end());
}

TEST(BalancedTree, EmptyTree) {
  TqjBalTree tree;
  EXPECT_EQ(tree.IndexOf(u"a"), -1);
  EXPECT_EQ(tree.IndexOf(u""), -1);
  EXPECT_FALSE(tree.Delete(u"a"));
  EXPECT_EQ(tree.counters(), Counters(0));
}

// Ascending inserts leave b at level 2 with a and c as level-1 leaves on either side.
TEST(BalancedTree, ThreeAscendingNamesBalanceAroundTheMiddle) {
  TqjBalTree tree;
  ASSERT_TRUE(tree.Insert(u"a", 0));
  ASSERT_TRUE(tree.Insert(u"b", 1));
  ASSERT_TRUE(tree.Insert(u"c", 2));
  const TqjBalNode* root = tree.Root();
  EXPECT_EQ(TqjBalTree::Name(root), u"b");
  EXPECT_EQ(root->level, 2);
  EXPECT_EQ(TqjBalTree::Name(tree.Left(root)), u"a");
  EXPECT_EQ(tree.Left(root)->level, 1);
  EXPECT_EQ(TqjBalTree::Name(tree.Right(root)), u"c");
  EXPECT_EQ(tree.Right(root)->level, 1);
  EXPECT_EQ(tree.counters(), Counters(2));
}

TEST(BalancedTree, SecondInsertKeepsFirstPosition) {
  TqjBalTree tree;
  EXPECT_TRUE(tree.Insert(u"x", 4));
  // A second Insert of the same name returns false and keeps position 4, not 9.
  EXPECT_FALSE(tree.Insert(u"x", 9));
  EXPECT_EQ(tree.IndexOf(u"x"), 4);
}

TEST(BalancedTree, DeleteLowersLaterPositions) {
  TqjBalTree tree;
  tree.Insert(u"a", 0);
  tree.Insert(u"b", 1);
  tree.Insert(u"c", 2);
  // Removing b, at position 1, lowers c from 2 to 1. a, at 0, stays.
  EXPECT_TRUE(tree.Delete(u"b"));
  EXPECT_EQ(tree.IndexOf(u"a"), 0);
  EXPECT_EQ(tree.IndexOf(u"c"), 1);
  EXPECT_EQ(tree.IndexOf(u"b"), -1);
  EXPECT_FALSE(tree.Delete(u"b"));
}

TEST(BalancedTree, OrderIsByUnsignedCodeUnits) {
  TqjBalTree tree;
  // Inserted in an order that makes each of them the root at some point.
  for (const char16_t* name : {u"b", u"B", u"", u"ba", u"\xE9", u"\xFFFF", u"a"}) tree.Insert(name, 0);
  std::vector<std::pair<std::u16string, int>> entries;
  ASSERT_TRUE(IsValidAATree(tree, entries));
  std::vector<std::u16string> names;
  for (auto& e : entries) names.push_back(e.first);
  // "" sorts first. "B" (0x42) sorts before "a" (0x61). "ba" follows its prefix "b". 0xE9 and
  // 0xFFFF sort last as the largest units.
  const std::vector<std::u16string> expected = {u"", u"B", u"a", u"b", u"ba", u"\xE9", u"\xFFFF"};
  EXPECT_EQ(names, expected);
}

TEST(BalancedTree, EmptyNameIsAnOrdinaryName) {
  TqjBalTree tree;
  EXPECT_TRUE(tree.Insert(u"", 3));
  EXPECT_EQ(tree.IndexOf(u""), 3);
  EXPECT_TRUE(tree.Delete(u""));
  EXPECT_EQ(tree.IndexOf(u""), -1);
}

TEST(BalancedTree, ClearEmptiesAndTheTreeRefills) {
  TqjBalTree tree;
  // Each name is "n" plus one distinct unit, so all 100 inserts are fresh.
  for (int i = 0; i < 100; ++i) tree.Insert(u"n" + std::u16string(1, char16_t(u'A' + i)), i);
  tree.Clear();
  EXPECT_EQ(tree.counters(), Counters(0));
  EXPECT_EQ(tree.IndexOf(u"nA"), -1);
  EXPECT_TRUE(tree.Insert(u"nA", 7));
  EXPECT_TRUE(tree.Delete(u"nA"));
  EXPECT_TRUE(tree.Insert(u"nA", 8));
  EXPECT_EQ(tree.IndexOf(u"nA"), 8);
}

// The tree against a model: after every step the AA rules hold and every entry, with positions lowered as
// Delete defines them, matches.
template <typename NameSource>
void RunAgainstModel(std::mt19937& rng, NameSource randomName) {
  TqjBalTree tree;
  std::map<std::u16string, int> model;
  std::vector<std::pair<std::u16string, int>> entries;
  for (int step = 0; step < 6000; ++step) {
    const std::u16string name = randomName();
    // Inserts dominate early, deletes late, so the tree grows, shrinks and empties more than once.
    const bool insert = (rng() % 100) < ((step / 500) % 2 == 0 ? 70u : 35u);
    if (insert) {
      const int pos = int(rng() % 1000);
      // emplace leaves an existing entry untouched and reports false, which matches Insert keeping
      // the first position.
      const bool fresh = model.emplace(name, pos).second;
      ASSERT_EQ(tree.Insert(name, pos), fresh) << "step " << step;
    } else {
      auto it = model.find(name);
      const bool present = it != model.end();
      if (present) {
        const int removed = it->second;
        model.erase(it);
        // This mirrors Delete: only positions above the removed one drop. Positions are random
        // below 1000, so equal positions can occur, and those stay as they are.
        for (auto& [k, v] : model) {
          if (v > removed) --v;
        }
      }
      ASSERT_EQ(tree.Delete(name), present) << "step " << step;
    }
    ASSERT_TRUE(IsValidAATree(tree, entries)) << "step " << step;
    // std::map iterates in name order, the same order as the in-order walk, so the two vectors
    // compare directly.
    const std::vector<std::pair<std::u16string, int>> expected(model.begin(), model.end());
    ASSERT_EQ(entries, expected) << "step " << step;
    // count is checked first so that operator[] never adds an entry to the model.
    ASSERT_EQ(tree.IndexOf(name), model.count(name) ? model[name] : -1);
  }
}

TEST(BalancedTree, RandomInsertsAndDeletesMatchAModel) {
  std::mt19937 rng(20240611);
  // Lowercase, uppercase and 0xE9 with lengths 0 to 3. This gives the empty name and frequent
  // repeats.
  const std::u16string alphabet = u"abAB\xE9";
  RunAgainstModel(rng, [&] {
    std::u16string name;
    const int len = int(rng() % 4);
    for (int i = 0; i < len; ++i) name += alphabet[rng() % alphabet.size()];
    return name;
  });
}

// Names of very different lengths, so that a deletion moves long names into nodes sized for short ones and
// back, and the tree's block grows and sheds what deletions left behind.
TEST(BalancedTree, NamesOfMixedLengthsMatchAModel) {
  std::mt19937 rng(99);
  std::vector<std::u16string> pool;
  for (int i = 0; i < 40; ++i) {
    // Lengths from 0 to 23 over three letters.
    std::u16string name(std::size_t(rng() % 24), u'k');
    for (auto& unit : name) unit = char16_t(u'a' + rng() % 3);
    pool.push_back(name);
  }
  RunAgainstModel(rng, [&] { return pool[rng() % pool.size()]; });
}

}  // namespace
