// jx_init, jx_parse and jx_stringfy: the actions that run a small generated program in the engine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "plugin/host_api.h"

// Initialises the engine library and makes a fresh engine current (the kept state's, plugin/kept_state.h),
// entered until the plug-in is unloaded; an engine it replaces is left and released, and with it everything
// kept in it: jx_parse's parsed value and whatever an author's expressions stored there. Always true. Throws EEngineLibraryUnavailable, changing nothing, when the engine library cannot be
// found or lacks a function; jx_parse and jx_stringfy, which start the engine themselves, throw it the same way.
bool StartEngine();

// Both run actions hand the text to the engine as a string value, never as program text. A program that runs
// longer than the engine's time limit stores nothing and leaves as EScriptTimeout, which nbExecAction shows
// to the person at the screen.

// Stores element [index] of member `field` of the JSON text in the variable the fourth slot names, as the
// engine writes it (an empty text when the program yields nothing). Starts the engine when no jx_init has.
// A program that runs longer than the engine's time limit throws EScriptTimeout and stores nothing; so do
// both actions.
bool ExecParseArray(const HostTextSlot* json, const HostTextSlot* field, const HostTextSlot* index,
                    const HostTextSlot* resultVariable);

// Stores the text as a JSON string literal with every backslash removed; sets nothing when that is empty.
bool ExecStringify(const HostTextSlot* text, const HostTextSlot* resultVariable);
