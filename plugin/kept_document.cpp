#include "plugin/kept_document.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/ansi_codepage.h"
#include "plugin/host_text.h"
#include "plugin/kept_text.h"

namespace {

struct KeptDocument {
  TKeptText text;
  int codePage = 0;
  std::unique_ptr<TqjJSONbase> root;  // null for a text that is not JSON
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
  if (kept.codePage == codePage && kept.text.Matches(text)) {
    root_ = kept.root.get();
    return;
  }
  // The tree kept so far goes first, so that it and the new one never take memory together.
  kept.text.Clear();
  kept.root.reset();
  const std::size_t size = std::strlen(text);
  std::unique_ptr<TqjJSONbase> root;
  if (platform::AnsiBytesRoundTrip()) {
    root = TqjJSON::ReadAnsiText(std::string_view(text, size));
  } else {
    root = TqjJSON::ReadText(KeptHostText(slot).View());
  }
  // A text too long to keep, or whose copy finds no memory, is answered all the same, and freed with this.
  if (!kept.text.Store(std::string_view(text, size))) {
    unkept_ = std::move(root);
    root_ = unkept_.get();
    return;
  }
  kept.codePage = codePage;
  kept.root = std::move(root);
  root_ = kept.root.get();
}
