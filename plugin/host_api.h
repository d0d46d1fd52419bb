// The machine-level contract between the host application and a plug-in: the seven exported entry points
// and the host's callbacks, and one export of Quillet's own that a host may ignore. The plug-in implements it;
// the host library (host/) calls it.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define QUILLET_CALL __stdcall
#else
#define QUILLET_CALL
#endif

extern "C" {

// Parameter type codes of RegisterActionProc.
enum : std::uint8_t { ParamText = 1, ParamNumber = 3, ParamVariable = 6 };

// A slot holds null or a block from the system's global allocator (platform::HostAlloc).
using HostTextSlot = char*;
// The array of slots handed to nbEditAction / nbExecAction, parameter 0 first.
using ParameterBlock = HostTextSlot*;

using RegisterActionProc = void(QUILLET_CALL*)(std::int32_t number, const char* name, const char* hint,
                                               const std::uint8_t* codes, std::int32_t highIndex,
                                               std::int32_t count);
using RegisterFileProc = void(QUILLET_CALL*)(const char* name, std::uint8_t flag);
using ReservedHostProc = void*;
using SetVariableProc = void(QUILLET_CALL*)(const char* name, const char* value);

using nbInitPlugInFn = void(QUILLET_CALL*)(std::int32_t hostInitValue, HostTextSlot* title, HostTextSlot* author,
                                           HostTextSlot* hint);
using nbRegisterPlugInFn = void(QUILLET_CALL*)(RegisterActionProc, RegisterFileProc, ReservedHostProc,
                                               SetVariableProc);
using nbRegisterScriptProcessorFn = void(QUILLET_CALL*)(void* scriptProcessor);
using nbRegisterInterfaceAccessFn = void(QUILLET_CALL*)(void* interfaceAccess);
using nbMessageFn = void(QUILLET_CALL*)(std::int32_t, std::int32_t);
using nbEditActionFn = std::uint8_t(QUILLET_CALL*)(std::int32_t number, ParameterBlock block);
using nbExecActionFn = std::uint8_t(QUILLET_CALL*)(std::int32_t number, ParameterBlock block);

// Quillet's own export "jxLastActionNote", for a host that wants to tell an author why the last nbExecAction
// gave nothing (a jx_parse that stored an empty text: the engine's error, with a hint for syntax newer than its
// edition). Fills the slot as nbInitPlugIn fills its slots (the host owns the text) and returns 1, or returns 0
// and leaves the slot alone when that call left no note. Calling it changes nothing else; not calling it
// changes nothing at all.
using jxLastActionNoteFn = std::uint8_t(QUILLET_CALL*)(HostTextSlot* note);

}  // extern "C"
