// The name index of a JSON object: an AA tree (Andersson's balanced search tree) from field names to
// positions.
//
// All nodes of one tree live in one block (json/detail/name_arena.h explains the layout): each node is a
// 16-byte head with 32-bit links, followed by its own name, so a step down the tree touches one place in
// memory and an object's index costs a single block instead of one block per name. Link 0 is the sentinel
// that ends every path, so no step has to test for an empty link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "json/detail/name_arena.h"
#include "json/detail/pool.h"

class TqjBalTree {
 public:
  TqjBalTree() noexcept = default;
  ~TqjBalTree();
  // Slots of the recursion refer into the node block, so the tree stays where it was made.
  TqjBalTree(const TqjBalTree&) = delete;
  TqjBalTree& operator=(const TqjBalTree&) = delete;

  // Adds ws with position x. A name already present keeps its position and the result is false.
  bool Insert(std::u16string_view ws, std::int32_t x);
  // The same, carving any new block from the given pool cursor (the reader holds its thread's cursor).
  bool Insert(std::u16string_view ws, std::int32_t x, qjpool::Cursor& cursor);
  // Makes room for `room` more, the sum of RoomFor over names about to be inserted, so that inserting them
  // moves nothing and the block is no larger than they need (the reader knows every name of an object
  // before it indexes them).
  void Reserve(std::size_t room, qjpool::Cursor& cursor) { farena.Ensure(room, froot, cursor); }
  // What one name of `units` UTF-16 units takes.
  static std::size_t RoomFor(std::size_t units) noexcept { return qjnames::NodeUnits(units); }
  // Removes ws and lowers by one every position above the removed one, as if the later fields shifted
  // down. False, with nothing changed, when ws is absent.
  bool Delete(std::u16string_view ws);
  // The position stored with ws, or -1.
  std::int32_t IndexOf(std::u16string_view ws) const noexcept;
  void Clear() noexcept;
  // Trades contents with `other` (the trees themselves stay where they are).
  void Swap(TqjBalTree& other) noexcept {
    farena.Swap(other.farena);
    std::swap(froot, other.froot);
  }
  // "Balanced tree root node level is N"; 0 for an empty tree.
  std::u16string counters() const;

  // For inspection (tests, diagnostics): the root, the sentinel that ends every path, and a node's
  // children and name. The pointers stay valid until the tree next changes.
  const TqjBalNode* Root() const noexcept { return farena.At(froot); }
  const TqjBalNode* Bottom() const noexcept { return farena.At(0); }
  const TqjBalNode* Left(const TqjBalNode* t) const noexcept { return farena.At(t->left); }
  const TqjBalNode* Right(const TqjBalNode* t) const noexcept { return farena.At(t->right); }
  static std::u16string_view Name(const TqjBalNode* t) noexcept { return qjnames::NameOf(*t); }

 private:
  using Link = std::uint32_t;

  bool InsertStep(Link& t, std::u16string_view ws, std::int32_t x, const qjnames::LongName* outOfLine);
  bool DeleteStep(Link& t, std::u16string_view ws, Link& deleted, Link& last);
  TqjBalNode& N(Link t) noexcept { return *farena.At(t); }
  const TqjBalNode& N(Link t) const noexcept { return *farena.At(t); }
  // The sentinel is never restructured: rotating it would raise its level and break every path's end.
  void Skew(Link& t) noexcept {
    if (t == 0 || N(N(t).left).level != N(t).level) return;
    const Link l = N(t).left;
    N(t).left = N(l).right;
    N(l).right = t;
    t = l;
  }
  void Split(Link& t) noexcept {
    if (t == 0 || N(N(N(t).right).right).level != N(t).level) return;
    const Link r = N(t).right;
    N(t).right = N(r).left;
    N(r).left = t;
    ++N(r).level;
    t = r;
  }
  void LowerKeysAbove(Link t, std::int32_t key) noexcept;

  qjnames::Arena farena;
  Link froot = 0;
};
