#include "plugin/kept_budget.h"

#include <algorithm>
#include <cstdint>

#include "engine/v8.h"
#include "json/tree_memory.h"
#include "plugin/host_text.h"
#include "plugin/kept_document.h"
#include "plugin/kept_parse.h"
#include "plugin/script_engine_actions.h"

namespace {

std::size_t g_boundForTesting = 0;

// When each keeper last kept something new: the lower, the older; 0 for never.
std::uint64_t g_keptAt[2] = {0, 0};
std::uint64_t g_clock = 0;

std::uint64_t& KeptAt(TKeeper keeper) noexcept { return g_keptAt[keeper == TKeeper::Document ? 0 : 1]; }

// What each keeper's last keeping of a text took, in sixteenths of the text's size: the text's copy and its
// tree or parsed value. Until a first measure, three times the text (a tree of about twice its size).
constexpr std::size_t kScale = 16;
std::size_t g_takes[2] = {3 * kScale, 3 * kScale};
// Texts shorter than this give no measure: the granularity of the memory (64 KB chunks) would make it up.
constexpr std::size_t kMeasuredTextBytes = std::size_t(256) << 10;

std::size_t& Takes(TKeeper keeper) noexcept { return g_takes[keeper == TKeeper::Document ? 0 : 1]; }

bool Holds(TKeeper keeper) noexcept {
  return keeper == TKeeper::Document ? HoldsKeptDocument() : KeptParse().HoldsValue();
}

void Drop(TKeeper keeper) noexcept {
  if (keeper == TKeeper::Document) {
    DropKeptDocument();
  } else {
    KeptParse().Drop();
  }
}

TKeeper Other(TKeeper keeper) noexcept { return keeper == TKeeper::Document ? TKeeper::Parse : TKeeper::Document; }

bool OverBound(std::size_t more = 0) noexcept {
  const std::size_t held = KeptBytesHeld();
  return held > KeptBytesBound() || more > KeptBytesBound() - held;
}

// The memory kept only for reuse: the widened text's block, the kept texts' blocks that hold no text, the
// trees' spare chunks.
void ReleaseSpareMemory() noexcept {
  KeptHostText::ReleaseKeptBlock();
  if (!KeptDocumentText().Holds()) KeptDocumentText().Release();
  if (!KeptParse().Text().Holds()) KeptParse().Text().Release();
  qjmemory::ReleaseSpareTreeMemory();
}

}  // namespace

std::size_t KeptBytesBound() noexcept { return g_boundForTesting != 0 ? g_boundForTesting : kKeptBytesBound; }

void SetKeptBytesBoundForTesting(std::size_t bytes) noexcept { g_boundForTesting = bytes; }

std::size_t KeptBytesHeld() noexcept {
  const TKeptTextRef& documentText = KeptDocumentText();
  const TKeptTextRef& parseText = KeptParse().Text();
  std::size_t held = documentText.BlockBytes();
  if (!parseText.Shares(documentText)) held += parseText.BlockBytes();
  held += qjmemory::TreesHeldBytes();
  held += KeptHostText::KeptBlockBytes();
  if (const std::unique_ptr<Tv8Engine>& engine = GlobalEngine()) held += engine->HeapBytes();
  return held;
}

void MakeRoomToKeep(TKeeper keeper, std::size_t textBytes) noexcept {
  // What keeping the text may take, as the keeper's last keeping took. A text that would not be kept anyway
  // leaves the other action's things where they are.
  const std::size_t bound = KeptBytesBound();
  if (textBytes > bound / Takes(keeper) * kScale) return;
  const std::size_t needed = textBytes / kScale * Takes(keeper);
  if (!OverBound(needed)) return;
  ReleaseSpareMemory();
  if (OverBound(needed) && Holds(Other(keeper))) Drop(Other(keeper));
}

bool FitsAlone(TKeeper keeper, std::size_t heldBefore, std::size_t textBytes) noexcept {
  const std::size_t held = KeptBytesHeld();
  const std::size_t added = held > heldBefore ? held - heldBefore : 0;
  const std::size_t bound = KeptBytesBound();
  const bool fits = added <= bound && textBytes <= bound - added;
  if (textBytes >= kMeasuredTextBytes) {
    const std::size_t takes = fits ? added + textBytes : added;  // a copy not made is not counted
    Takes(keeper) = std::max<std::size_t>(kScale, takes / (textBytes / kScale));
  }
  return fits;
}

void NoteKept(TKeeper keeper) noexcept { KeptAt(keeper) = ++g_clock; }

void SettleKeptBytes() noexcept {
  if (!OverBound()) return;
  ReleaseSpareMemory();
  while (OverBound()) {
    const bool document = Holds(TKeeper::Document);
    const bool parse = Holds(TKeeper::Parse);
    if (!document && !parse) return;  // the engine's own heap and a thread's current chunk: nothing to drop
    TKeeper oldest = document ? TKeeper::Document : TKeeper::Parse;
    if (document && parse && KeptAt(TKeeper::Parse) < KeptAt(TKeeper::Document)) oldest = TKeeper::Parse;
    Drop(oldest);
    ReleaseSpareMemory();  // the block of a text that no one holds now
  }
}
