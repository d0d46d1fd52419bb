// Native functions as script sees them: a function object whose calls go to a C callback (native_call.cpp).
#pragma once

#include <cstddef>

#include "ondrix/runtime.h"

namespace ondrix {

// In a body: pushes a native function that calls binding's callback, named `name`; its prototype is the
// realm's Function.prototype when one is given.
void PushNative(duk_context* ctx, const NativeBinding* binding, void* function_proto, const char* name,
                std::size_t name_length);

}  // namespace ondrix
