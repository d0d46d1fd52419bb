// Reading a script value, a property of an object or an argument of a native call, as a number or as text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ondrix/runtime.h"

namespace ondrix {

enum class Want { Int32, Uint32, Number, Text };

// Reads a property (object given) or an argument (object null, index given) and converts it. Text is left on
// the stack (one result); numbers travel in the op.
struct ReadOp {
  Isolate* iso;
  void* object;
  const char* name;
  std::size_t name_length;
  duk_idx_t index;
  Want want;
  bool present;  // out
  std::int32_t i32;
  std::uint32_t u32;
  double number;
};
duk_ret_t ReadBody(duk_context* ctx, void* udata);

// A script number as a 64-bit integer: truncated, saturated at the ends, NaN as 0.
std::int64_t ToInt64(double d);

}  // namespace ondrix
