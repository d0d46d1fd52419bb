// A parameter block as the host builds it: one host-memory block per parameter, owned by the host, which
// the plug-in's edit calls may replace.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/text_pieces.h"
#include "plugin/host_api.h"

class ParameterSlots {
 public:
  // A nullopt parameter becomes a slot that holds null.
  explicit ParameterSlots(const std::vector<std::optional<std::string>>& texts);
  // Each parameter the pieces joined, written straight into its block: a large value is copied once. (The tag
  // keeps a braced list of texts from reading as pieces.)
  struct JoinPieces {};
  ParameterSlots(JoinPieces, const std::vector<TextPieces>& texts);
  ~ParameterSlots();
  ParameterSlots(const ParameterSlots&) = delete;
  ParameterSlots& operator=(const ParameterSlots&) = delete;

  ParameterBlock Block() { return slots_.data(); }
  std::size_t Size() const { return slots_.size(); }
  // The slot's current block (what an edit call may have replaced); null when it holds none.
  const char* Raw(std::size_t index) const { return slots_.at(index); }
  std::optional<std::string> Text(std::size_t index) const;

 private:
  std::vector<HostTextSlot> slots_;
};
