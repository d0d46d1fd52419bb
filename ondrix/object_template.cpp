// Object templates: the internal field count and the methods that every object made from one gets.
#include <memory>
#include <string>

#include "ondrix/guard.h"
#include "ondrix/native_call.h"
#include "ondrix/references.h"
#include "ondrix/state.h"
#include "ondrix/text.h"

using namespace ondrix;

namespace {

// Input for NewMethodBody; MakeHandle fills the inherited isolate and slot id, and FinishMake sets
// the inherited pointer once the function is kept.
struct NewMethodOp : MakeOp {
  NativeBinding binding;
  void* function_proto;
  const char* name;
  std::size_t name_length;
};

// Runs inside the protected run: pushes a native function that carries a copy of the binding, then
// keeps it under the prepared reference slot.
duk_ret_t NewMethodBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewMethodOp*>(udata);
  PushNative(ctx, &op->binding, op->function_proto, op->name, op->name_length);
  return FinishMake(ctx, op);
}

}  // namespace

extern "C" {

V8ObjectTemplate v8_new_object_template(V8Isolate isolate, int32_t internal_field_count) {
  return Guarded<V8ObjectTemplate>(nullptr, [&]() -> V8ObjectTemplate {
    Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
    if (iso == nullptr) return nullptr;
    auto t = std::make_unique<TemplateHandle>();
    t->magic = kTemplateMagic;
    // Negative or zero counts become 0, so objects made from this template get no internal field
    // buffer.
    t->field_count = internal_field_count > 0 ? internal_field_count : 0;
    Link(iso, t.get());
    return t.release();
  });
}

void v8_destroy_object_template(V8ObjectTemplate templ) {
  Guarded([&] {
    auto* t = static_cast<TemplateHandle*>(templ);
    if (t == nullptr || t->magic != kTemplateMagic) return;
    // Once the isolate is destroyed, this handle's isolate is null and its heap is gone, so there
    // is nothing to release.
    if (t->iso != nullptr && !t->iso->dying) {
      for (const Method& m : t->methods) Unref(t->iso, &m.ref, 1);
    }
    Unlink(t);
    delete t;
  });
}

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
    // Reserving first means the push_back below cannot throw after the function already holds a
    // reference slot.
    t->methods.reserve(t->methods.size() + 1);
    NewMethodOp op{};
    op.binding = NativeBinding{t->iso, callback, data};
    // Without a context, the function keeps the prototype Duktape gives it on the work thread.
    op.function_proto = c != nullptr ? c->ptrs[kCtxFunctionProto] : nullptr;
    op.name = method.name.data();
    op.name_length = method.name.size();
    Isolate* iso = t->iso;
    auto* h = static_cast<ObjectHandle*>(MakeHandle(iso, Work(iso), NewMethodBody, &op));
    // MakeHandle has already given the slot id back on this failure.
    if (h == nullptr) return 0;
    // The template keeps the function through the reference slot alone; the handle shell goes.
    method.function = h->ptr;
    method.ref = h->ref;
    // Unlink clears the shell's magic and lowers the live handle count; the slot stays taken.
    Unlink(h);
    delete h;
    t->methods.push_back(std::move(method));
    return 1;
  });
}

}  // extern "C"
