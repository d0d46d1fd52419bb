#include "host/parameter_slots.h"

#include <cstring>

#include "platform/host_memory.h"

namespace {

char* CopyToHostMemory(const std::string& text) {
  char* block = platform::HostAlloc(text.size() + 1);
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

}  // namespace

ParameterSlots::ParameterSlots(const std::vector<std::optional<std::string>>& texts) {
  slots_.reserve(texts.size());
  try {
    for (const auto& text : texts) slots_.push_back(text ? CopyToHostMemory(*text) : nullptr);
  } catch (...) {
    for (char* block : slots_) platform::HostFree(block);
    throw;
  }
}

ParameterSlots::~ParameterSlots() {
  for (char* block : slots_) platform::HostFree(block);
}

std::optional<std::string> ParameterSlots::Text(std::size_t index) const {
  const char* block = slots_.at(index);
  if (block == nullptr) return std::nullopt;
  return std::string(block);
}
