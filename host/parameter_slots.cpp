/*
 * Builds the parameter slots as null-terminated copies in memory from platform::HostAlloc, each
 * released with HostFree when the slots end. A failure while filling frees the blocks made so far
 * and then rethrows.
 */
#include "host/parameter_slots.h"

#include <cstring>

#include "platform/host_memory.h"

namespace {

char* CopyToHostMemory(const TextPieces& pieces) {
  // One byte more for the terminator, so an empty text still gets a block holding just '\0'.
  char* block = platform::HostAlloc(JoinedSize(pieces) + 1);
  char* end = block;
  for (const std::string_view piece : pieces) {
    // The copy is skipped for an empty piece, whose data may be null.
    if (!piece.empty()) std::memcpy(end, piece.data(), piece.size());
    end += piece.size();
  }
  *end = '\0';
  return block;
}

template <typename Texts, typename Copy>
void FillSlots(std::vector<HostTextSlot>& slots, const Texts& texts, const Copy& copy) {
  slots.reserve(texts.size());
  try {
    for (const auto& text : texts) slots.push_back(copy(text));
  } catch (...) {
    for (char* block : slots) platform::HostFree(block);
    throw;
  }
}

}  // namespace

ParameterSlots::ParameterSlots(const std::vector<std::optional<std::string>>& texts) {
  FillSlots(slots_, texts, [](const std::optional<std::string>& text) {
    return text ? CopyToHostMemory(TextPieces{*text}) : nullptr;
  });
}

ParameterSlots::ParameterSlots(JoinPieces, const std::vector<TextPieces>& texts) {
  FillSlots(slots_, texts, [](const TextPieces& text) { return CopyToHostMemory(text); });
}

ParameterSlots::~ParameterSlots() {
  for (char* block : slots_) platform::HostFree(block);
}

std::optional<std::string> ParameterSlots::Text(std::size_t index) const {
  // at throws std::out_of_range for an index past the slots.
  const char* block = slots_.at(index);
  if (block == nullptr) return std::nullopt;
  return std::string(block);
}
