#include "plugin/kept_budget.h"

#include <algorithm>

namespace {

// Until a first measure, three times the text (a tree of about twice its size and the copy).
constexpr std::size_t kFirstGuess = 3;
// Texts shorter than this give no measure: the granularity of the memory (64 KB chunks) would make it up.
constexpr std::size_t kMeasuredTextBytes = std::size_t(256) << 10;

}  // namespace

TKeptBudget::TKeptBudget(const std::vector<TKeptHolding*>& holdings) {
  entries_.reserve(holdings.size());
  for (TKeptHolding* holding : holdings) entries_.push_back(Entry{holding, 0, kFirstGuess * kScale});
}

std::size_t TKeptBudget::HeldBytes() const noexcept {
  std::size_t held = 0;
  for (const Entry& entry : entries_) held += entry.holding->HeldBytes();
  return held;
}

std::size_t TKeptBudget::InUseBytes() const noexcept {
  std::size_t inUse = 0;
  for (const Entry& entry : entries_) inUse += entry.holding->HeldBytes() - entry.holding->SpareBytes();
  return inUse;
}

TKeptBudget::Entry& TKeptBudget::EntryOf(const TKeptHolding& holding) noexcept {
  return *std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.holding == &holding; });
}

bool TKeptBudget::OverBound(std::size_t more) const noexcept {
  const std::size_t held = HeldBytes();
  return held > Bound() || more > Bound() - held;
}

void TKeptBudget::ReleaseSpare() noexcept {
  for (Entry& entry : entries_) entry.holding->ReleaseSpare();
}

bool TKeptBudget::DropOldest(const TKeptHolding* spared) noexcept {
  Entry* oldest = nullptr;
  for (Entry& entry : entries_) {
    if (entry.holding == spared || !entry.holding->Holds()) continue;
    if (oldest == nullptr || entry.keptAt < oldest->keptAt) oldest = &entry;
  }
  if (oldest == nullptr) return false;
  oldest->holding->Drop();
  ReleaseSpare();  // the block of a text that no one holds now
  return true;
}

void TKeptBudget::MakeRoomToKeep(const TKeptHolding& keeper, std::size_t textBytes) noexcept {
  const std::size_t takes = EntryOf(keeper).takes;
  // A text that would not be kept anyway leaves the other kept things where they are: should its reading run
  // out of memory, they go then, and the reading is tried once more.
  if (textBytes > Bound() / takes * kScale) return;
  const std::size_t needed = textBytes / kScale * takes;
  if (!OverBound(needed)) return;
  ReleaseSpare();
  while (OverBound(needed) && DropOldest(&keeper)) {
  }
}

bool TKeptBudget::FitsAlone(const TKeptHolding& keeper, std::size_t inUseBefore, std::size_t textBytes) noexcept {
  const std::size_t inUse = InUseBytes();
  const std::size_t added = inUse > inUseBefore ? inUse - inUseBefore : 0;
  const bool fits = added <= Bound() && textBytes <= Bound() - added;
  if (!fits) unkeptBytes_ += added;
  if (textBytes >= kMeasuredTextBytes) {
    // The copy is counted whether or not it will be made: the measure is of what keeping the text takes, and a
    // text whose copy would pass the bound must not look smaller than it is to the next MakeRoomToKeep.
    const std::size_t takes = added + textBytes;
    EntryOf(keeper).takes = std::max<std::size_t>(kScale, takes / (textBytes / kScale));
  }
  return fits;
}

void TKeptBudget::NoteKept(const TKeptHolding& keeper) noexcept { EntryOf(keeper).keptAt = ++clock_; }

bool TKeptBudget::Settle() noexcept {
  if (!OverBound()) return false;
  ReleaseSpare();
  bool dropped = false;
  while (OverBound() && DropOldest(nullptr)) dropped = true;
  return dropped;
}

bool TKeptBudget::DropEverything() noexcept {
  const std::size_t before = HeldBytes();
  while (DropOldest(nullptr)) {
  }
  ReleaseSpare();
  return HeldBytes() < before;
}
