// Reading a property or an argument as a number or as text.
#include "ondrix/read_value.h"

#include <cmath>

#include "ondrix/string_handles.h"

namespace ondrix {

// Reads op->object[op->name] when an object is set, else a copy of the argument at op->index, and
// converts it as op->want asks.
duk_ret_t ReadBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<ReadOp*>(udata);
  if (op->object != nullptr) {
    duk_push_heapptr(ctx, op->object);                         /* [ obj ] */
    duk_get_prop_lstring(ctx, -1, op->name, op->name_length);  /* [ obj value ] */
    duk_remove(ctx, -2);                                       /* [ value ] */
    // An undefined property leaves present unset; only Text keeps the undefined value as its
    // result.
    if (duk_is_undefined(ctx, -1)) return op->want == Want::Text ? 1 : 0;
  } else {
    duk_dup(ctx, op->index);  /* [ args... value ] */
  }
  switch (op->want) {
    case Want::Int32:
      op->i32 = duk_to_int32(ctx, -1);
      break;
    case Want::Uint32:
      op->u32 = duk_to_uint32(ctx, -1);
      break;
    case Want::Number:
      op->number = duk_to_number(ctx, -1);
      break;
    case Want::Text:
      ToText(ctx, op->iso);
      op->present = true;
      return 1;
  }
  // Set only after the conversion: a conversion that throws leaves the stack here, so present
  // stays unset.
  op->present = true;
  return 0;
}

// Bounds are ±2^63, where an out-of-range cast is undefined behaviour; 1e19 gives INT64_MAX and
// -2.7 truncates to -2.
std::int64_t ToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

}  // namespace ondrix
