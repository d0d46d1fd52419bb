// String handles: making them from script values, and the exports that read and destroy them.
#include "ondrix/string_handles.h"

#include <memory>

#include "ondrix/state.h"
#include "ondrix/text.h"

namespace ondrix {

// Symbols go through the isolate's String function: ECMAScript's ToString throws on a symbol,
// while String(sym) gives its descriptive text. The call replaces the symbol in place, so the
// stack depth stays the same.
void ToText(duk_context* ctx, Isolate* iso) {
  if (duk_is_symbol(ctx, -1)) {
    duk_push_heapptr(ctx, iso->string_fn);  /* [ ... sym String ] */
    duk_insert(ctx, -2);                    /* [ ... String sym ] */
    duk_call(ctx, 1);                       /* [ ... text ] */
  } else {
    duk_to_string(ctx, -1);
  }
}

// The length comes from duk_get_lstring, so zero units inside the text survive. If conversion
// throws, unique_ptr frees the handle before it is counted, which keeps the leak count exact.
V8String StringOfTop(duk_context* ctx) {
  duk_size_t length = 0;
  const char* bytes = duk_get_lstring(ctx, -1, &length);
  if (bytes == nullptr) return nullptr;
  auto handle = std::make_unique<StringHandle>();
  TextFromInternal(bytes, length, handle->text);
  CountHandleMade();
  return handle.release();
}

V8String EmptyString() {
  auto empty = std::make_unique<StringHandle>();
  CountHandleMade();
  return empty.release();
}

}  // namespace ondrix

using namespace ondrix;

extern "C" {

// A null or non-string handle gives null and a length of 0; otherwise the pointer is the handle's
// own zero-terminated units.
const V8Char* v8_strinfo(V8String string, int32_t* length) {
  auto* s = static_cast<StringHandle*>(string);
  if (s == nullptr || s->magic != kStringMagic) {
    if (length != nullptr) *length = 0;
    return nullptr;
  }
  if (length != nullptr) *length = static_cast<int32_t>(s->text.size());
  return s->text.c_str();
}

// A null or non-string pointer is ignored. The live count drops only when a handle is actually
// deleted.
void v8_destroy_string(V8String string) {
  auto* s = static_cast<StringHandle*>(string);
  if (s == nullptr || s->magic != kStringMagic) return;
  s->magic = 0;
  delete s;
  CountHandleGone();
}

}  // extern "C"
