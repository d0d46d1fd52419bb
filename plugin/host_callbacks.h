// What the host handed over, and the one way the actions give a result back to it.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/host_api.h"

// The host calls on one thread, one call at a time, so nothing is locked.
struct HostCallbacks {
  RegisterActionProc registerAction = nullptr;
  RegisterFileProc registerFile = nullptr;
  ReservedHostProc reserved = nullptr;
  SetVariableProc setVariable = nullptr;
  void* scriptProcessor = nullptr;
  void* interfaceAccess = nullptr;
  std::int32_t hostInitValue = 0;
};

HostCallbacks& Host();

// Stores a run operation's result in the host variable named by the slot. Before the host has handed over
// its set-variable callback there is nowhere to store it, and nothing happens.
void SetHostVariable(const HostTextSlot* nameSlot, std::u16string_view value);
// The same with a value that is in the host's code page already.
void SetHostVariableBytes(const HostTextSlot* nameSlot, std::string_view ansiValue);
