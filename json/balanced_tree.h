// The name index of a JSON object: an AA tree (Andersson's balanced search tree) from field names to
// positions. Empty links point to one sentinel node that the tree owns, so no step has to test for null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/detail/pool.h"

struct TqjBalNode;
using PqjBalNode = TqjBalNode*;

struct TqjBalNode {
  PqjBalNode left;   // smaller names; the sentinel when empty
  PqjBalNode right;  // greater names; the sentinel when empty
  std::uint8_t level;  // 1 at the bottom of the tree, 0 only for the sentinel
  std::int32_t key;    // position of the name's field in the object
  // The node's own copy of the name, in a pool block that the node owns (json/detail/pool.h): nodes and their names
  // are carved from the same chunks as the values, not one heap block each.
  std::u16string_view nm;
};

class TqjBalTree {
 public:
  TqjBalTree() noexcept;
  ~TqjBalTree();
  // The tree's links point into itself (the sentinel), so it stays where it was made.
  TqjBalTree(const TqjBalTree&) = delete;
  TqjBalTree& operator=(const TqjBalTree&) = delete;

  // Adds ws with position x. A name already present keeps its position and the result is false.
  bool Insert(std::u16string_view ws, std::int32_t x);
  // The same, carving the node from the given pool cursor (the reader holds its thread's cursor).
  bool Insert(std::u16string_view ws, std::int32_t x, qjpool::Cursor& cursor);
  // Removes ws and lowers by one every position above the removed one, as if the later fields shifted
  // down. False, with nothing changed, when ws is absent.
  bool Delete(std::u16string_view ws);
  // The position stored with ws, or -1.
  std::int32_t IndexOf(std::u16string_view ws) const noexcept;
  void Clear() noexcept;
  // "Balanced tree root node level is N"; 0 for an empty tree.
  std::u16string counters() const;

  // For inspection (tests, diagnostics): the root and the sentinel that ends every path.
  const TqjBalNode* Root() const noexcept { return froot; }
  const TqjBalNode* Bottom() const noexcept { return fbottom; }

 private:
  bool InsertStep(PqjBalNode& t, std::u16string_view ws, std::int32_t x, qjpool::Cursor& cursor);
  bool DeleteStep(PqjBalNode& t, std::u16string_view ws);
  // The sentinel is never restructured: rotating it would raise its level and break every path's end.
  void Skew(PqjBalNode& t) noexcept {
    if (t == fbottom || t->left->level != t->level) return;
    PqjBalNode l = t->left;
    t->left = l->right;
    l->right = t;
    t = l;
  }
  void Split(PqjBalNode& t) noexcept {
    if (t == fbottom || t->right->right->level != t->level) return;
    PqjBalNode r = t->right;
    t->right = r->left;
    r->left = t;
    ++r->level;
    t = r;
  }
  void LowerKeysAbove(PqjBalNode t, std::int32_t key) noexcept;
  void FreeSubtree(PqjBalNode t) noexcept;

  static std::u16string_view CopyName(std::u16string_view ws, qjpool::Cursor& cursor);
  static void FreeNode(PqjBalNode t) noexcept;

  PqjBalNode fdeleted;  // during Delete: last node where the search went right
  PqjBalNode flast;     // during Delete: last real node on the search path
  // The sentinel. Nothing ever writes to it (Skew and Split leave it alone), so every tree shares one and
  // an object's index costs four pointers until it holds a name.
  PqjBalNode fbottom;
  PqjBalNode froot;
};
