#include "plugin/kept_document.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/ansi_codepage.h"
#include "plugin/kept_budget.h"
#include "plugin/kept_parse.h"
#include "plugin/kept_text.h"

namespace {

struct KeptDocument {
  TKeptTextRef text;
  int codePage = 0;
  std::unique_ptr<TqjJSONbase> root;  // null for a text that is not JSON
  bool holds = false;  // a text and its tree (or null, not JSON) are kept
};

// Made at the first jx_parsobj, so it goes before the pool it was read into (statics go in the reverse order
// of their making), when the plug-in unloads or the process ends.
KeptDocument& TheKeptDocument() {
  static KeptDocument kept;
  return kept;
}

}  // namespace

ReadDocument::ReadDocument(const HostTextSlot* slot) {
  KeptDocument& kept = TheKeptDocument();
  const char* text = *slot;
  const int codePage = platform::AnsiCodePage();
  if (kept.holds && kept.codePage == codePage && kept.text.Matches(text)) {
    root_ = kept.root.get();
    return;
  }
  // The tree kept so far goes first, so that it and the new one never take memory together; so do the
  // other action's kept things when they and the new tree would pass the bound.
  DropKeptDocument();
  const std::size_t size = std::strlen(text);
  MakeRoomToKeep(TKeeper::Document, size);
  const std::size_t heldBefore = KeptBytesHeld();
  // The form the text is read in is decided by its bytes and the code page alone, so the comparison above,
  // of both, also proves that a kept tree was read as this text would be.
  std::unique_ptr<TqjJSONbase> root = TqjJSON::ReadAnsiText(std::string_view(text, size));
  // A text whose keeping would pass the bound alone, or whose copy finds no memory, is answered all the same,
  // and freed with this.
  if (!FitsAlone(TKeeper::Document, heldBefore, size) ||
      !kept.text.Store(std::string_view(text, size), KeptParse().Text())) {
    unkept_ = std::move(root);
    root_ = unkept_.get();
    return;
  }
  kept.codePage = codePage;
  kept.root = std::move(root);
  kept.holds = true;
  NoteKept(TKeeper::Document);
  root_ = kept.root.get();
}

TKeptTextRef& KeptDocumentText() noexcept { return TheKeptDocument().text; }

bool HoldsKeptDocument() noexcept { return TheKeptDocument().holds; }

void DropKeptDocument() noexcept {
  KeptDocument& kept = TheKeptDocument();
  kept.holds = false;
  kept.text.Clear();
  kept.root.reset();
}
