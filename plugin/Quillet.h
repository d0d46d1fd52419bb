// The plug-in's face towards the host: what the host handed over, and the texts the plug-in introduces
// itself with. The entry points themselves are in Quillet.cpp, exported as the host expects.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/host_api.h"

// The author credit, shown by nbInitPlugIn and in the dialogs' captions and credit labels.
inline constexpr std::u16string_view kAuthorCredit = u"jx_Json by the Quillet developers";
inline constexpr std::u16string_view kPlugInTitle = u"jx_Json";
inline constexpr std::u16string_view kPlugInDescription =
    u"This is Json object ,array,stringfy, Parser Plugin To Get Field Value Of Json Content";
// What a run operation tells the person at the screen when its text is empty or not JSON.
inline constexpr std::u16string_view kNotJsonMessage = u"not json";
// The engine library the plug-in imports; the host is told about it so that it ships it with publications.
inline constexpr const char* kEngineLibraryFile = "ondrix.dll";

// What the host handed over. The host calls on one thread, one call at a time, so nothing is locked.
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
