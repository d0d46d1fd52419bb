// One bound on everything the plug-in holds between actions. It runs inside the host's process, whose
// address space (2 GB for a 32-bit host) belongs to the host first: what jx_parsobj and jx_parse keep for the
// next action (the copies of their texts, jx_parsobj's tree, the engine's parsed value), what an author's
// expressions stored in the engine, and the memory kept for reuse (the widened text's block, spare blocks and
// chunks, the engine's reserve of text-sized blocks) stay under the bound together, whatever the order and mix of actions and texts. Past it, the memory
// kept for reuse goes first, then the kept things oldest first; a text whose own keeping would pass it is
// answered and not kept. What an expression stored in the engine cannot be dropped: it stays until jx_init,
// and the kept things make room for it.
//
// The budget knows the things it bounds only through TKeptHolding, so it depends on none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The bound, in bytes: under a tenth of a 32-bit host's address space. A text of about 50 MB like
// twitter.json, with its copy and one action's kept form (its document, or the engine's parsed value), fits,
// so that an author reading field after field of one such text reads it once. A text of 50 MB of small
// records (bench/cross/kept_memory.h) is kept by jx_parse in the 32-bit product (its copy and value take 1.5
// times the text there) but not by jx_parsobj, whose document and copy pass the bound; the Linux build's
// documents and values are larger, and there neither action keeps it.
inline constexpr std::size_t kKeptBytesBound = std::size_t(192) << 20;

// Something held between actions, as the budget sees it.
class TKeptHolding {
 public:
  // Bytes held now, SpareBytes included.
  virtual std::size_t HeldBytes() const noexcept = 0;
  // Of those, the memory kept only for reuse, which ReleaseSpare gives back.
  virtual std::size_t SpareBytes() const noexcept { return 0; }
  virtual void ReleaseSpare() noexcept {}
  // Whether it holds a kept thing that Drop frees.
  virtual bool Holds() const noexcept { return false; }
  virtual void Drop() noexcept {}

 protected:
  ~TKeptHolding() = default;
};

class TKeptBudget {
 public:
  // `holdings` outlive the budget.
  explicit TKeptBudget(const std::vector<TKeptHolding*>& holdings);

  // The bound in force: kKeptBytesBound, unless a test set another (0 restores it).
  std::size_t Bound() const noexcept { return boundForTesting_ != 0 ? boundForTesting_ : kKeptBytesBound; }
  void SetBoundForTesting(std::size_t bytes) noexcept { boundForTesting_ = bytes; }

  // Bytes held between actions now, by all the holdings.
  std::size_t HeldBytes() const noexcept;
  // Of those, the bytes not kept only for reuse: what a new keeping adds is measured on these, since it takes
  // spare memory before it asks the system for more.
  std::size_t InUseBytes() const noexcept;

  // Before `keeper` reads a text of `textBytes` bytes, which it will keep if it can, having dropped what it
  // kept before: when what is held and what the new text's keeping is expected to take (as much, for its size,
  // as the keeper's last keeping took) would pass the bound, the memory kept for reuse goes, then the other
  // kept things, oldest first, until they would not. A text not expected to fit alone leaves them all.
  void MakeRoomToKeep(const TKeptHolding& keeper, std::size_t textBytes) noexcept;

  // Whether what `keeper` has read from a text of `textBytes` bytes fits the bound alone: what has been added
  // to the bytes in use since they were `inUseBefore`, with the text's copy still to be made. One that does
  // not is answered and not kept, and the older kept things stay. What it took, copy included, is the measure
  // of the keeper's next MakeRoomToKeep.
  bool FitsAlone(const TKeptHolding& keeper, std::size_t inUseBefore, std::size_t textBytes) noexcept;

  // Bytes that reads FitsAlone refused took since the last call: freed with their actions, they are memory
  // worth giving back to the system.
  std::size_t TakeUnkeptBytes() noexcept { return std::exchange(unkeptBytes_, 0); }

  // Records that `keeper` has just kept something new: of the kept things it is then the newest, the last to go.
  void NoteKept(const TKeptHolding& keeper) noexcept;

  // After every action: drops, until what is held is within the bound, the memory kept for reuse, then the
  // kept things oldest first. True when it dropped a kept thing.
  bool Settle() noexcept;

  // Drops every kept thing and all memory kept for reuse, as when memory runs out; true when that freed
  // anything.
  bool DropEverything() noexcept;

  // Gives back all memory kept for reuse.
  void ReleaseSpare() noexcept;

 private:
  struct Entry {
    TKeptHolding* holding;
    std::uint64_t keptAt = 0;  // when it last kept something new: the lower, the older
    std::size_t takes;         // what its last keeping of a text took, in kScale-ths of the text's size
  };

  static constexpr std::size_t kScale = 16;

  Entry& EntryOf(const TKeptHolding& holding) noexcept;
  bool OverBound(std::size_t more = 0) const noexcept;
  // Drops the oldest holding that holds a kept thing, other than `spared`; false when there is none.
  bool DropOldest(const TKeptHolding* spared) noexcept;

  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
  std::size_t boundForTesting_ = 0;
  std::size_t unkeptBytes_ = 0;
};
