#include "plugin/host_callbacks.h"

#include <string>

#include "platform/ansi_codepage.h"
#include "plugin/host_text.h"

HostCallbacks& Host() {
  static HostCallbacks callbacks;
  return callbacks;
}

void SetHostVariable(const HostTextSlot* nameSlot, std::u16string_view value) {
  const SetVariableProc setVariable = Host().setVariable;
  if (setVariable == nullptr) return;
  const std::string name = platform::NarrowAnsi(ReadHostText(nameSlot));
  const std::string narrowed = platform::NarrowAnsi(value);
  setVariable(name.c_str(), narrowed.c_str());
}
