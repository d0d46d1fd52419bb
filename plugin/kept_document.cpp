#include "plugin/kept_document.h"

#include <string_view>
#include <utility>

#include "json/tree_memory.h"
#include "platform/ansi_codepage.h"
#include "plugin/host_text.h"
#include "plugin/kept_text.h"

ReadDocument::ReadDocument(const HostTextSlot* slot, TKeptDocument& kept, TKeptBudget& budget) {
  const char* text = *slot;
  const int codePage = platform::AnsiCodePage();
  if (kept.holds_ && kept.codePage_ == codePage && kept.text_.Matches(text)) {
    root_ = kept.root_.get();
    return;
  }
  // The tree kept so far goes first, so that it and the new one never take memory together; so do the
  // other kept things when they and the new tree would pass the bound.
  kept.Drop();
  const std::size_t size = HostTextLength(text);
  budget.MakeRoomToKeep(kept, size);
  const std::size_t inUseBefore = budget.InUseBytes();
  // The form the text is read in is decided by its bytes and the code page alone, so the comparison above,
  // of both, also proves that a kept tree was read as this text would be.
  std::unique_ptr<TqjJSONbase> root = TqjJSON::ReadAnsiText(std::string_view(text, size));
  // A text whose keeping would pass the bound alone, or whose copy finds no memory, is answered all the same,
  // and freed with this.
  if (!budget.FitsAlone(kept, inUseBefore, size) || !kept.text_.Store(std::string_view(text, size), kept.shareable_)) {
    unkept_ = std::move(root);
    root_ = unkept_.get();
    return;
  }
  kept.codePage_ = codePage;
  kept.root_ = std::move(root);
  kept.holds_ = true;
  budget.NoteKept(kept);
  root_ = kept.root_.get();
}

std::size_t TKeptDocument::HeldBytes() const noexcept { return text_.BlockBytes() + qjmemory::TreesHeldBytes(); }

std::size_t TKeptDocument::SpareBytes() const noexcept {
  return (text_.Holds() ? 0 : text_.BlockBytes()) + qjmemory::SpareTreeBytes();
}

void TKeptDocument::ReleaseSpare() noexcept {
  if (!text_.Holds()) text_.Release();
  qjmemory::ReleaseSpareTreeMemory();
}

void TKeptDocument::Drop() noexcept {
  holds_ = false;
  text_.Clear();
  root_.reset();
}
