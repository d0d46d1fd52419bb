#include "plugin/host_text.h"

#include <cstdint>
#include <cstring>

#include "platform/ansi_codepage.h"
#include "platform/host_memory.h"
#include "plugin/host_text_blocks.h"
#include "runtime/checked_size.h"

void AssignHostText(HostTextSlot* slot, std::u16string_view text) {
  if (slot == nullptr) return;  // a host that offers no slot gets no text
  const std::string narrowed = platform::NarrowAnsi(text);
  // Allocate first: when memory runs out the slot keeps its old, valid block.
  char* block = platform::HostAlloc(runtime::CheckedSizeSum(narrowed.size(), 1));
  std::memcpy(block, narrowed.data(), narrowed.size());
  block[narrowed.size()] = '\0';
  platform::HostFree(*slot);
  *slot = block;
}

const char* HostTextBytes(const HostTextSlot* slot) noexcept {
  return slot == nullptr || *slot == nullptr ? "" : *slot;
}

std::size_t HostTextLength(const char* text) noexcept {
#if defined(QUILLET_HOST_TEXT_BLOCKS)
  // Byte by byte up to the first aligned block; then each block is read only once the one before held no
  // terminator, so it starts inside the text.
  const char* at = text;
  for (; (reinterpret_cast<std::uintptr_t>(at) & 15) != 0; ++at) {
    if (*at == '\0') return static_cast<std::size_t>(at - text);
  }
  const __m128i zero = _mm_setzero_si128();
  for (;; at += 16) {
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(HostTextBlock(at), zero)));
    if (ends != 0) return static_cast<std::size_t>(at - text) + static_cast<std::size_t>(__builtin_ctz(ends));
  }
#else
  return std::strlen(text);
#endif
}

std::u16string ReadHostText(const HostTextSlot* slot) { return platform::WidenAnsi(HostTextBytes(slot)); }

namespace {

// A static, not a thread_local: a thread's destructor for it would have to outlive the plug-in's unloading.
struct KeptBlock {
  std::u16string text;
  bool inUse = false;
};

KeptBlock& TheKeptBlock() {
  static KeptBlock block;
  return block;
}

}  // namespace

KeptHostText::KeptHostText(const HostTextSlot* slot) : text_(&own_) {
  KeptBlock& kept = TheKeptBlock();
  if (!kept.inUse) {
    kept.inUse = true;
    text_ = &kept.text;
  }
  try {
    platform::WidenAnsiInto(HostTextBytes(slot), *text_);
  } catch (...) {
    if (text_ != &own_) kept.inUse = false;
    throw;
  }
}

KeptHostText::~KeptHostText() {
  if (text_ == &own_) return;
  KeptBlock& kept = TheKeptBlock();
  // A block within the bound keeps its length too: widening the next text into it then fills nothing first
  // (only growing does).
  if (kept.text.capacity() > kKeptUnits) std::u16string().swap(kept.text);
  kept.inUse = false;
}

bool HostTextIsEmpty(const HostTextSlot* slot) noexcept { return *HostTextBytes(slot) == '\0'; }

std::size_t KeptHostText::KeptBlockBytes() noexcept { return TheKeptBlock().text.capacity() * sizeof(char16_t); }

void KeptHostText::ReleaseKeptBlock() noexcept {
  KeptBlock& kept = TheKeptBlock();
  if (!kept.inUse) std::u16string().swap(kept.text);
}
