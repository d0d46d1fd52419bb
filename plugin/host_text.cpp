#include "plugin/host_text.h"

#include <cstring>

#include "platform/ansi_codepage.h"
#include "platform/host_memory.h"

void AssignHostText(HostTextSlot* slot, std::u16string_view text) {
  if (slot == nullptr) return;  // a host that offers no slot gets no text
  const std::string narrowed = platform::NarrowAnsi(text);
  // Allocate first: when memory runs out the slot keeps its old, valid block.
  char* block = platform::HostAlloc(narrowed.size() + 1);
  std::memcpy(block, narrowed.data(), narrowed.size());
  block[narrowed.size()] = '\0';
  platform::HostFree(*slot);
  *slot = block;
}

std::u16string ReadHostText(const HostTextSlot* slot) {
  if (slot == nullptr || *slot == nullptr) return {};
  return platform::WidenAnsi(*slot);
}

bool HostTextIsEmpty(const HostTextSlot* slot) { return slot == nullptr || *slot == nullptr || **slot == '\0'; }
