#include "plugin/host_callbacks.h"

#include <string>

#include "platform/ansi_codepage.h"
#include "plugin/host_text.h"

HostCallbacks& Host() {
  static HostCallbacks callbacks;
  return callbacks;
}

void SetHostVariable(const HostTextSlot* nameSlot, std::u16string_view value) {
  if (Host().setVariable == nullptr) return;
  SetHostVariableBytes(nameSlot, platform::NarrowAnsi(value));
}

void SetHostVariableBytes(const HostTextSlot* nameSlot, std::string_view ansiValue) {
  const SetVariableProc setVariable = Host().setVariable;
  if (setVariable == nullptr) return;
  // The name goes back in the host's own bytes: a trip through UTF-16 could change a byte that the code page
  // does not map, and the host would then set a variable the author never named.
  const std::string terminated(ansiValue);
  setVariable(HostTextBytes(nameSlot), terminated.c_str());
}
