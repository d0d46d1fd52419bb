#include "plugin/kept_state.h"

#include "platform/give_back_memory.h"
#include "plugin/host_text.h"

namespace {

// Less than this freed by an action is left to the C runtime for the next one: giving memory back walks the heap.
constexpr std::size_t kGiveBackBytes = std::size_t(4) << 20;

}  // namespace

TKeptState::TKeptState()
    : budget_({&document, &parse, &engineHeap_, &widenedText_}) {}

void TKeptState::EndAction(std::size_t heldBefore) noexcept {
  const bool dropped = budget_.Settle();
  const bool freedUnkept = budget_.TakeUnkeptBytes() > kGiveBackBytes;
  if (dropped || freedUnkept || budget_.HeldBytes() + kGiveBackBytes < heldBefore) platform::GiveBackFreedMemory();
}

std::size_t TKeptState::WidenedTextBlock::HeldBytes() const noexcept { return KeptHostText::KeptBlockBytes(); }

void TKeptState::WidenedTextBlock::ReleaseSpare() noexcept { KeptHostText::ReleaseKeptBlock(); }

TKeptState& Kept() {
  // Made at the first action, after the tree pool's own statics, so it goes before them (statics go in the
  // reverse order of their making), when the plug-in unloads or the process ends.
  static TKeptState state;
  return state;
}
