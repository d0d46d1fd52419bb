// Script objects: making one from a template, its internal fields, and reading and setting its properties.
#include <cstring>
#include <memory>
#include <string>

#include "ondrix/guard.h"
#include "ondrix/read_value.h"
#include "ondrix/references.h"
#include "ondrix/state.h"
#include "ondrix/string_handles.h"
#include "ondrix/text.h"

using namespace ondrix;

namespace {

// Hidden symbol, invisible to script: the buffer of an object's internal fields.
constexpr const char kFieldsKey[] = "\xFF" "ondrix.fields";

// Input to NewObjectBody: the template giving field count and methods, the realm's
// Object.prototype or null, and the value for internal field 0.
struct NewObjectOp : MakeOp {
  const TemplateHandle* templ;
  void* object_proto;
  void* field0;
};

// Makes one object and hands it to FinishMake; each method function held by the template becomes
// an own property of the object, so objects from one template share the same function objects.
duk_ret_t NewObjectBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewObjectOp*>(udata);
  duk_push_object(ctx);  /* [ obj ] */
  if (op->object_proto != nullptr) {
    duk_push_heapptr(ctx, op->object_proto);  /* [ obj proto ] */
    duk_set_prototype(ctx, -2);               /* [ obj ] */
  }
  // Fields are one fixed buffer of count pointer-sized slots, all zeroed except slot 0, which gets
  // field0. Example: a count of 3 with 8-byte pointers gives a 24-byte buffer whose slots 1 and 2
  // read back null.
  const std::int32_t count = op->templ->field_count;
  if (count > 0) {
    auto* fields = static_cast<unsigned char*>(
        duk_push_fixed_buffer(ctx, static_cast<duk_size_t>(count) * sizeof(void*)));  /* [ obj fields ] */
    std::memset(fields, 0, static_cast<std::size_t>(count) * sizeof(void*));
    std::memcpy(fields, &op->field0, sizeof(void*));
    duk_put_prop_string(ctx, -2, kFieldsKey);  /* [ obj ] */
  }
  const Method* methods = op->templ->methods.data();
  const std::size_t method_count = op->templ->methods.size();
  for (std::size_t i = 0; i < method_count; ++i) {
    duk_push_heapptr(ctx, methods[i].function);                                      /* [ obj fn ] */
    duk_put_prop_lstring(ctx, -2, methods[i].name.data(), methods[i].name.size());  /* [ obj ] */
  }
  return FinishMake(ctx, op);
}

// object is the input; fields and count are filled by FieldsBody.
struct FieldsOp {
  void* object;
  unsigned char* fields;  // out
  std::size_t count;      // out
};

// An object without the hidden property yields a null buffer and a count of 0; otherwise the count
// comes from the buffer size, e.g. 24 bytes with 8-byte pointers is 3. The address refers to the
// buffer the object keeps, not to a stack copy.
duk_ret_t FieldsBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<FieldsOp*>(udata);
  duk_push_heapptr(ctx, op->object);              /* [ obj ] */
  duk_get_prop_string(ctx, -1, kFieldsKey);       /* [ obj fields ] */
  duk_size_t size = 0;
  op->fields = static_cast<unsigned char*>(duk_get_buffer(ctx, -1, &size));
  op->count = op->fields != nullptr ? size / sizeof(void*) : 0;
  duk_pop_2(ctx);
  return 0;
}

struct SetOp {
  void* target;
  const char* name;
  std::size_t name_length;
  void* value;
};

duk_ret_t SetBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<SetOp*>(udata);
  duk_push_heapptr(ctx, op->target);                         /* [ target ] */
  duk_push_heapptr(ctx, op->value);                          /* [ target value ] */
  duk_put_prop_lstring(ctx, -2, op->name, op->name_length);  /* [ target ] */
  duk_pop(ctx);
  return 0;
}

// The outputs are reset first, so a failed run reports no fields.
bool Fields(ObjectHandle* h, FieldsOp& op) {
  op.object = h->ptr;
  op.fields = nullptr;
  op.count = 0;
  return ProtectedRun(h->iso, Work(h->iso), FieldsBody, &op, 0, 0) == DUK_EXEC_SUCCESS;
}

// The address of internal field `index` of a live object; null when it has no such field.
unsigned char* FieldSlot(V8Object object, int32_t index) {
  ObjectHandle* h = AsObject(object);
  FieldsOp op{};
  // Example with 8-byte pointers: index 2 of 3 gives fields + 16, while index 3 of 3 or a negative
  // index gives null.
  if (h == nullptr || index < 0 || !Fields(h, op) || static_cast<std::size_t>(index) >= op.count) return nullptr;
  return op.fields + static_cast<std::size_t>(index) * sizeof(void*);
}

// Reads a property of an object handle; text reads leave their string on the stack of the returned context.
bool ReadProperty(ObjectHandle* h, const V8Char* name, ReadOp& op, duk_context*& ctx) {
  // The converted key lives only in this frame, so op.name is valid only during ProtectedRun; with
  // a text want one value stays on ctx whatever the outcome, and the caller pops it.
  if (name == nullptr) return false;
  const std::string key = Cesu8FromText(name);
  Isolate* iso = h->iso;
  op.iso = iso;
  op.object = h->ptr;
  op.name = key.data();
  op.name_length = key.size();
  op.present = false;
  ctx = Work(iso);
  const duk_idx_t nrets = op.want == Want::Text ? 1 : 0;
  return ProtectedRun(iso, ctx, ReadBody, &op, 0, nrets) == DUK_EXEC_SUCCESS;
}

// True only when the read ran and the property was present, so an absent property makes callers
// use their fallback.
bool ReadNumber(V8Object object, const V8Char* name, Want want, ReadOp& op) {
  ObjectHandle* h = AsObject(object);
  if (h == nullptr) return false;
  op.want = want;
  duk_context* ctx = nullptr;
  return ReadProperty(h, name, op, ctx) && op.present;
}

}  // namespace

extern "C" {

// Returns null on a bad template or when isolate and context do not resolve for it; with no
// resolved context the object keeps its default prototype.
V8Object v8_new_object(V8Isolate isolate, V8Context context, V8ObjectTemplate templ, void* internal_field_0) {
  return Guarded<V8Object>(nullptr, [&]() -> V8Object {
    TemplateHandle* t = AsTemplate(templ);
    ContextHandle* c = nullptr;
    if (t == nullptr || !ResolveForTemplate(isolate, context, t, c)) return nullptr;
    NewObjectOp op{};
    op.templ = t;
    op.object_proto = c != nullptr ? c->ptrs[kCtxObjectProto] : nullptr;
    op.field0 = internal_field_0;
    return MakeHandle(t->iso, Work(t->iso), NewObjectBody, &op);
  });
}

// Handles whose magic does not match are ignored; the engine reference is released only while the
// isolate is not dying, but the handle is unlinked and freed in both cases.
void v8_destroy_object(V8Object object) {
  Guarded([&] {
    auto* h = static_cast<ObjectHandle*>(object);
    if (h == nullptr || h->magic != kObjectMagic) return;
    if (h->iso != nullptr && !h->iso->dying) Unref(h->iso, &h->ref, 1);
    Unlink(h);
    delete h;
  });
}

// 0 for a bad handle, a failed run, or an object from a template without fields.
int32_t v8_object_internal_field_count(V8Object object) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ObjectHandle* h = AsObject(object);
    FieldsOp op{};
    if (h == nullptr || !Fields(h, op)) return 0;
    return static_cast<int32_t>(op.count);
  });
}

void* v8_object_get_internal_field(V8Object object, int32_t index) {
  return Guarded<void*>(nullptr, [&]() -> void* {
    const unsigned char* slot = FieldSlot(object, index);
    if (slot == nullptr) return nullptr;
    void* value = nullptr;
    std::memcpy(&value, slot, sizeof(void*));
    return value;
  });
}

// Returns 0 when index is out of range; the slot count is fixed when the object is made.
int32_t v8_object_set_internal_field(V8Object object, int32_t index, void* value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    unsigned char* slot = FieldSlot(object, index);
    if (slot == nullptr) return 0;
    std::memcpy(slot, &value, sizeof(void*));
    return 1;
  });
}

// Both handles must share one isolate, and a given isolate or context must match it; the property
// is then set with an ordinary put on the target.
int32_t v8_set_object(V8Isolate isolate, V8Context context, const V8Char* name, V8Object target, V8Object value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ObjectHandle* t = AsObject(target);
    ObjectHandle* v = AsObject(value);
    if (name == nullptr || t == nullptr || v == nullptr || t->iso != v->iso) return 0;
    if (isolate != nullptr && AsIsolate(isolate) != t->iso) return 0;
    if (context != nullptr) {
      ContextHandle* c = AsContext(context);
      if (c == nullptr || c->iso != t->iso) return 0;
    }
    const std::string key = Cesu8FromText(name);
    SetOp op{t->ptr, key.data(), key.size(), v->ptr};
    return ProtectedRun(t->iso, Work(t->iso), SetBody, &op, 0, 0) == DUK_EXEC_SUCCESS ? 1 : 0;
  });
}

// The fallback is returned for a bad handle or name, an absent property, or a failed read.
int32_t v8_object_get_int32_field(V8Object object, const V8Char* name, int32_t fallback) {
  return Guarded<int32_t>(fallback, [&]() -> int32_t {
    ReadOp op{};
    return ReadNumber(object, name, Want::Int32, op) ? op.i32 : fallback;
  });
}

uint32_t v8_object_get_uint32_field(V8Object object, const V8Char* name, uint32_t fallback) {
  return Guarded<uint32_t>(fallback, [&]() -> uint32_t {
    ReadOp op{};
    return ReadNumber(object, name, Want::Uint32, op) ? op.u32 : fallback;
  });
}

// Reads a double and converts it with ToInt64; on 0 the output is left untouched.
int32_t v8_object_get_int64_field(V8Object object, const V8Char* name, int64_t* value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ReadOp op{};
    if (value == nullptr || !ReadNumber(object, name, Want::Number, op)) return 0;
    *value = ToInt64(op.number);
    return 1;
  });
}

int32_t v8_object_get_float_field(V8Object object, const V8Char* name, double* value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ReadOp op{};
    if (value == nullptr || !ReadNumber(object, name, Want::Number, op)) return 0;
    *value = op.number;
    return 1;
  });
}

// A null name is rejected here, before ReadProperty, so ctx is always set when PopOnExit runs
// after StringOfTop reads the value.
V8String v8_object_get_string_field(V8Object object, const V8Char* name) {
  return Guarded<V8String>(nullptr, [&]() -> V8String {
    ObjectHandle* h = AsObject(object);
    if (h == nullptr || name == nullptr) return nullptr;
    ReadOp op{};
    op.want = Want::Text;
    duk_context* ctx = nullptr;
    const bool ok = ReadProperty(h, name, op, ctx);
    PopOnExit pop{ctx, 1};
    return ok && op.present ? StringOfTop(ctx) : nullptr;
  });
}

}  // extern "C"
