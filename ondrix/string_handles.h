// String handles: script values handed to the caller as UTF-16 text, and the turning of a value into text
// that every path to them takes.
#pragma once

#include "ondrix/runtime.h"

namespace ondrix {

// In a body: turns the value on top into text as String(v) does.
void ToText(duk_context* ctx, Isolate* iso);

// A string handle of the text on top of ctx (the caller pops it); null when the top is no string.
V8String StringOfTop(duk_context* ctx);
// An empty string handle.
V8String EmptyString();

}  // namespace ondrix
