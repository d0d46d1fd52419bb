// The plug-in's face towards the host: the seven entry points it exports, as the host expects them, and the
// note a host may ask for after a run call. Nothing
// else in the plug-in includes this header; the actions and dialogs sit below it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "plugin/host_api.h"

extern "C" {

void QUILLET_CALL nbInitPlugIn(std::int32_t hostInitValue, HostTextSlot* title, HostTextSlot* author,
                               HostTextSlot* hint);
void QUILLET_CALL nbRegisterPlugIn(RegisterActionProc registerAction, RegisterFileProc registerFile,
                                   ReservedHostProc reserved, SetVariableProc setVariable);
void QUILLET_CALL nbRegisterScriptProcessor(void* scriptProcessor);
void QUILLET_CALL nbRegisterInterfaceAccess(void* interfaceAccess);
void QUILLET_CALL nbMessage(std::int32_t, std::int32_t);
std::uint8_t QUILLET_CALL nbEditAction(std::int32_t number, ParameterBlock block);
std::uint8_t QUILLET_CALL nbExecAction(std::int32_t number, ParameterBlock block);
std::uint8_t QUILLET_CALL jxLastActionNote(HostTextSlot* note);

}  // extern "C"

// A host finds the exports by name and calls them through the host interface's function types: nothing at
// link time would notice a declaration here that drifted from those. The calling convention is part of the type.
static_assert(std::is_same_v<decltype(&nbInitPlugIn), nbInitPlugInFn>);
static_assert(std::is_same_v<decltype(&nbRegisterPlugIn), nbRegisterPlugInFn>);
static_assert(std::is_same_v<decltype(&nbRegisterScriptProcessor), nbRegisterScriptProcessorFn>);
static_assert(std::is_same_v<decltype(&nbRegisterInterfaceAccess), nbRegisterInterfaceAccessFn>);
static_assert(std::is_same_v<decltype(&nbMessage), nbMessageFn>);
static_assert(std::is_same_v<decltype(&nbEditAction), nbEditActionFn>);
static_assert(std::is_same_v<decltype(&nbExecAction), nbExecActionFn>);
static_assert(std::is_same_v<decltype(&jxLastActionNote), jxLastActionNoteFn>);
