// Exports for object templates and script objects: making them, their internal fields, and reading and
// setting their properties.
#include <cstring>
#include <memory>
#include <string>

#include "ondrix/bodies.h"
#include "ondrix/guard.h"
#include "ondrix/state.h"
#include "ondrix/text.h"

using namespace ondrix;

namespace {

// Fills op from the object's hidden field buffer; address and count are cleared first so a failed
// run reports no fields.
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
  // Example with 8-byte pointers: index 1 returns fields + 8; a negative index or one at or past
  // the count returns null.
  if (h == nullptr || index < 0 || !Fields(h, op) || static_cast<std::size_t>(index) >= op.count) return nullptr;
  return op.fields + static_cast<std::size_t>(index) * sizeof(void*);
}

// Reads a property of an object handle; text reads leave their string on the stack of the returned context.
bool ReadProperty(ObjectHandle* h, const V8Char* name, ReadOp& op, duk_context*& ctx) {
  // key is a local, so op.name may be used only during this ProtectedRun; when text is wanted one
  // value stays on ctx for the caller to pop, even on failure.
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

// An absent property counts as failure, so callers return their fallback or 0.
bool ReadNumber(V8Object object, const V8Char* name, Want want, ReadOp& op) {
  ObjectHandle* h = AsObject(object);
  if (h == nullptr) return false;
  op.want = want;
  duk_context* ctx = nullptr;
  return ReadProperty(h, name, op, ctx) && op.present;
}

}  // namespace

extern "C" {

// A null isolate handle falls back to the entered isolate; a zero or negative field count becomes
// 0, so objects from this template get no field buffer.
V8ObjectTemplate v8_new_object_template(V8Isolate isolate, int32_t internal_field_count) {
  return Guarded<V8ObjectTemplate>(nullptr, [&]() -> V8ObjectTemplate {
    Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
    if (iso == nullptr) return nullptr;
    auto t = std::make_unique<TemplateHandle>();
    t->magic = kTemplateMagic;
    t->field_count = internal_field_count > 0 ? internal_field_count : 0;
    Link(iso, t.get());
    return t.release();
  });
}

// Each method's engine reference is released only while the isolate is not dying; the template is
// unlinked and freed either way.
void v8_destroy_object_template(V8ObjectTemplate templ) {
  Guarded([&] {
    auto* t = static_cast<TemplateHandle*>(templ);
    if (t == nullptr || t->magic != kTemplateMagic) return;
    if (t->iso != nullptr && !t->iso->dying) {
      for (const Method& m : t->methods) Unref(t->iso, &m.ref, 1);
    }
    Unlink(t);
    delete t;
  });
}

// Returns 1 when the method was added; 0 on a bad template, name or callback, an unresolved
// isolate or context, or a failed run. The ANSI name becomes CESU-8 and serves as both property
// key and function name.
int32_t v8_object_template_add_method(V8Isolate isolate, V8Context context, V8ObjectTemplate templ,
                                      const char* name, V8FunctionCallback callback, void* data) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    TemplateHandle* t = AsTemplate(templ);
    ContextHandle* c = nullptr;
    if (t == nullptr || name == nullptr || callback == nullptr || !ResolveForTemplate(isolate, context, t, c)) {
      return 0;
    }
    Method method;
    method.name = Cesu8FromAnsi(name);
    // Reserving before the function is made lets the later push_back go without allocating, so
    // nothing can fail after the handle shell is deleted.
    t->methods.reserve(t->methods.size() + 1);
    NewMethodOp op{};
    op.binding = NativeBinding{t->iso, callback, data};
    op.function_proto = c != nullptr ? c->ptrs[kCtxFunctionProto] : nullptr;
    // op.name points into method.name, which is read only during MakeHandle, before method is
    // moved.
    op.name = method.name.data();
    op.name_length = method.name.size();
    Isolate* iso = t->iso;
    auto* h = static_cast<ObjectHandle*>(MakeHandle(iso, Work(iso), NewMethodBody, &op));
    if (h == nullptr) return 0;
    // The template keeps the function through the reference slot alone; the handle shell goes.
    method.function = h->ptr;
    method.ref = h->ref;
    Unlink(h);
    delete h;
    // NewObjectBody copies the template's methods onto each object as it is made, so objects made
    // earlier do not get this method.
    t->methods.push_back(std::move(method));
    return 1;
  });
}

// The object is made in the template's isolate; a resolved context only supplies Object.prototype.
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

// Skips Unref once the isolate is dying, yet still unlinks and frees the handle.
void v8_destroy_object(V8Object object) {
  Guarded([&] {
    auto* h = static_cast<ObjectHandle*>(object);
    if (h == nullptr || h->magic != kObjectMagic) return;
    if (h->iso != nullptr && !h->iso->dying) Unref(h->iso, &h->ref, 1);
    Unlink(h);
    delete h;
  });
}

// The slot count of the object's buffer, which is the template's field count when the object was
// made.
int32_t v8_object_internal_field_count(V8Object object) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ObjectHandle* h = AsObject(object);
    FieldsOp op{};
    if (h == nullptr || !Fields(h, op)) return 0;
    return static_cast<int32_t>(op.count);
  });
}

// Null both for a missing slot and for a slot that holds null.
void* v8_object_get_internal_field(V8Object object, int32_t index) {
  return Guarded<void*>(nullptr, [&]() -> void* {
    const unsigned char* slot = FieldSlot(object, index);
    if (slot == nullptr) return nullptr;
    void* value = nullptr;
    std::memcpy(&value, slot, sizeof(void*));
    return value;
  });
}

// Writes the pointer bytes into the slot in place; 0 when the slot does not exist.
int32_t v8_object_set_internal_field(V8Object object, int32_t index, void* value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    unsigned char* slot = FieldSlot(object, index);
    if (slot == nullptr) return 0;
    std::memcpy(slot, &value, sizeof(void*));
    return 1;
  });
}

// Handles from different isolates are refused; the value is stored with a plain put, so a setter
// the target inherits would run.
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

// Int32 conversion happens in ReadBody; the fallback covers bad handles, absent properties and
// failed reads.
int32_t v8_object_get_int32_field(V8Object object, const V8Char* name, int32_t fallback) {
  return Guarded<int32_t>(fallback, [&]() -> int32_t {
    ReadOp op{};
    return ReadNumber(object, name, Want::Int32, op) ? op.i32 : fallback;
  });
}

// As the int32 reader, with ReadBody producing a uint32.
uint32_t v8_object_get_uint32_field(V8Object object, const V8Char* name, uint32_t fallback) {
  return Guarded<uint32_t>(fallback, [&]() -> uint32_t {
    ReadOp op{};
    return ReadNumber(object, name, Want::Uint32, op) ? op.u32 : fallback;
  });
}

// A double read converted by ToInt64; value is written only on success.
int32_t v8_object_get_int64_field(V8Object object, const V8Char* name, int64_t* value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ReadOp op{};
    if (value == nullptr || !ReadNumber(object, name, Want::Number, op)) return 0;
    *value = ToInt64(op.number);
    return 1;
  });
}

// The raw double of the property; value is written only on success.
int32_t v8_object_get_float_field(V8Object object, const V8Char* name, double* value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ReadOp op{};
    if (value == nullptr || !ReadNumber(object, name, Want::Number, op)) return 0;
    *value = op.number;
    return 1;
  });
}

// Null when the property is absent or the read fails; the name check here guarantees ctx is set
// before PopOnExit.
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
