// The document of the last jx_parsobj, kept for the next one. A publication reads field after field of one
// JSON text, and the host hands the whole text to every action: when the text is, byte for byte, the one
// read last, under the same code page, the tree read then answers, so reading it costs one comparison.
#pragma once

#include <cstddef>
#include <memory>

#include "json/uQjJSON.h"
#include "plugin/host_api.h"
#include "plugin/kept_budget.h"
#include "plugin/kept_text.h"

// What jx_parsobj keeps: a text's bytes (shared with jx_parse's when that keeps the same text) and its tree,
// with, for the bound on what the plug-in keeps, the memory of every tree and the spare memory kept for the
// next ones. The host runs actions on one thread, one at a time; so must every user of this class.
class TKeptDocument final : public TKeptHolding {
 public:
  // `text` is where its text is held, `shareable` jx_parse's, which it shares when both keep the same text;
  // both outlive this.
  TKeptDocument(TKeptTextRef& text, const TKeptTextRef& shareable) noexcept : text_(text), shareable_(shareable) {}
  ~TKeptDocument() = default;

  std::size_t HeldBytes() const noexcept override;
  std::size_t SpareBytes() const noexcept override;
  void ReleaseSpare() noexcept override;
  bool Holds() const noexcept override { return holds_; }
  void Drop() noexcept override;

  const TKeptTextRef& Text() const noexcept { return text_; }

 private:
  friend class ReadDocument;

  TKeptTextRef& text_;
  const TKeptTextRef& shareable_;
  int codePage_ = 0;
  std::unique_ptr<TqjJSONbase> root_;  // null for a text that is not JSON
  bool holds_ = false;                 // a text and its tree (or null, not JSON) are kept
};

// The tree of a host text for the length of one action: the kept one when the text is the last one read,
// else a fresh read, which is kept in its place unless keeping it would pass the bound (such a tree, or one
// whose text's copy finds no memory, is freed with this object). A tree that was kept answers exactly as a
// fresh one: the reader's result is fixed by the bytes and the code page, nothing the actions do changes a
// tree, and an object's name index, built by its first look-up, is the same whenever it is built.
class ReadDocument {
 public:
  // `slot` holds a non-empty text. Throws std::bad_alloc when the text cannot be read for lack of memory (a
  // string in it of 2^31 units or more among them: a string's length takes 31 bits in the tree), and
  // std::length_error for a text of 2^32 units or more, keeping nothing then: such a text is not taken for one
  // that is not JSON.
  ReadDocument(const HostTextSlot* slot, TKeptDocument& kept, TKeptBudget& budget);
  ReadDocument(const ReadDocument&) = delete;
  ReadDocument& operator=(const ReadDocument&) = delete;

  // The root value, or null when the text is not JSON; valid while this object lives.
  const TqjJSONbase* Root() const noexcept { return root_; }

 private:
  std::unique_ptr<TqjJSONbase> unkept_;  // the tree of a text too long to keep
  const TqjJSONbase* root_ = nullptr;
};
