/*
 * Does the Duktape stack work behind each operation: every body takes its op struct through
 * `udata`, reads inputs from it and writes results back, and returns 1 only when it leaves a
 * result on the stack. A value that must outlive a body is stored by `PutRef` into a slot of the
 * reference array, so its heap pointer stays usable later. `InitBody` builds that array and
 * captures `String` in the stash. `PutRef` and `ToText` then reach them through the `Isolate`.
 * `NewContextBody` and the make bodies keep what they create under slot ids the caller supplies.
 */
#include "ondrix/bodies.h"

#include <cmath>
#include <cstring>

namespace ondrix {
namespace {

// Pushes a native function; its prototype is the realm's Function.prototype when one is given.
void PushNative(duk_context* ctx, const NativeBinding* binding, void* function_proto, const char* name,
                std::size_t name_length) {
  // Every native function shares `Trampoline`. The binding is copied by value into a fixed buffer
  // under a hidden key, so the op's own binding need not outlive the call.
  duk_push_c_function(ctx, Trampoline, DUK_VARARGS);  /* [ ... fn ] */
  if (function_proto != nullptr) {
    duk_push_heapptr(ctx, function_proto);  /* [ ... fn proto ] */
    duk_set_prototype(ctx, -2);             /* [ ... fn ] */
  }
  void* buffer = duk_push_fixed_buffer(ctx, sizeof(NativeBinding));  /* [ ... fn buf ] */
  std::memcpy(buffer, binding, sizeof(NativeBinding));
  duk_put_prop_string(ctx, -2, kBindingKey);  /* [ ... fn ] */
  // Defined rather than assigned, and forced: an inherited non-writable `name` on
  // `Function.prototype` would make a plain assignment fail.
  duk_push_string(ctx, "name");
  duk_push_lstring(ctx, name, name_length);  /* [ ... fn "name" name ] */
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE | DUK_DEFPROP_SET_CONFIGURABLE);  /* [ ... fn ] */
}

// Keeps the object on top, if it is one, and drops it from the stack.
duk_ret_t FinishMake(duk_context* ctx, MakeOp* op) {
  // Only an object is kept. Any other value leaves `op->ptr` untouched and takes no slot, though
  // it is still popped.
  if (duk_is_object(ctx, -1)) {
    op->ptr = duk_get_heapptr(ctx, -1);
    PutRef(ctx, op->iso, op->id);
  }
  duk_pop(ctx);
  return 0;
}

// Keeps the value on top without popping it, so the caller can go on using it on the stack.
void KeepTop(duk_context* ctx, NewContextOp* op, int which) {
  op->ptrs[which] = duk_get_heapptr(ctx, -1);
  PutRef(ctx, op->iso, op->ids[which]);
}

}  // namespace

// The slot in the reference array holds the value against garbage collection. The duplicate is
// consumed and the original stays on top.
void PutRef(duk_context* ctx, Isolate* iso, std::uint32_t id) {
  /* [ ... value ] */
  duk_push_heapptr(ctx, iso->refs);  /* [ ... value refs ] */
  duk_dup(ctx, -2);                  /* [ ... value refs value ] */
  duk_put_prop_index(ctx, -2, id);   /* [ ... value refs ] */
  duk_pop(ctx);                      /* [ ... value ] */
}

void ToText(duk_context* ctx, Isolate* iso) {
  // `duk_to_string` throws on a symbol, as ToString does, while calling the captured `String`
  // yields its description text.
  if (duk_is_symbol(ctx, -1)) {
    duk_push_heapptr(ctx, iso->string_fn);  /* [ ... sym String ] */
    duk_insert(ctx, -2);                    /* [ ... String sym ] */
    duk_call(ctx, 1);                       /* [ ... text ] */
  } else {
    duk_to_string(ctx, -1);
  }
}

// Writing `undefined` releases each slot's value. The array keeps its length, and a count of zero
// leaves it unchanged.
duk_ret_t UnrefBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<UnrefOp*>(udata);
  duk_push_heapptr(ctx, op->iso->refs);  /* [ refs ] */
  for (std::size_t i = 0; i < op->count; ++i) {
    duk_push_undefined(ctx);
    duk_put_prop_index(ctx, -2, op->ids[i]);
  }
  duk_pop(ctx);
  return 0;
}

// `String` is taken from the global object current at setup.
duk_ret_t InitBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<InitOp*>(udata);
  duk_push_heap_stash(ctx);  /* [ stash ] */
  duk_push_array(ctx);       /* [ stash refs ] */
  op->refs = duk_get_heapptr(ctx, -1);
  duk_put_prop_string(ctx, -2, "ondrix.refs");  /* [ stash ] */
  duk_get_global_string(ctx, "String");         /* [ stash String ] */
  op->string_fn = duk_get_heapptr(ctx, -1);
  duk_put_prop_string(ctx, -2, "ondrix.String");  /* [ stash ] */
  duk_pop(ctx);
  return 0;
}

// The thread is kept first: it is the only thing holding the new global environment alive once
// popped.
duk_ret_t NewContextBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewContextOp*>(udata);
  duk_push_thread_new_globalenv(ctx);  /* [ thr ] */
  op->thr = duk_get_context(ctx, -1);
  KeepTop(ctx, op, kCtxThread);
  duk_push_global_object(op->thr);
  // The global object was pushed on the new thread and is moved to `ctx`, so `KeepTop` can see it
  // on top there.
  duk_xmove_top(ctx, op->thr, 1);  /* [ thr global ] */
  KeepTop(ctx, op, kCtxGlobal);
  duk_get_prop_string(ctx, -1, "Object");
  duk_get_prop_string(ctx, -1, "prototype");  /* [ thr global Object Object.prototype ] */
  KeepTop(ctx, op, kCtxObjectProto);
  duk_pop_2(ctx);  /* [ thr global ] */
  duk_get_prop_string(ctx, -1, "Function");
  duk_get_prop_string(ctx, -1, "prototype");  /* [ thr global Function Function.prototype ] */
  KeepTop(ctx, op, kCtxFunctionProto);
  // Clears `thr`, `global`, `Function` and `Function.prototype`; they stay alive through their
  // slots.
  duk_pop_n(ctx, 4);  /* [ ] */
  return 0;
}

duk_ret_t EvalBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<EvalOp*>(udata);
  // With flags 0 this compiles a program, whose call leaves its completion value. With an
  // argument, that value must be callable or `duk_call` throws.
  duk_compile_lstring(ctx, 0, op->source, op->length);  /* [ program ] */
  duk_call(ctx, 0);                                     /* [ completion ] */
  if (op->argument != nullptr) {
    duk_push_lstring(ctx, op->argument, op->argument_length);  /* [ fn argument ] */
    duk_call(ctx, 1);                                          /* [ result ] */
  }
  ToText(ctx, op->iso);  /* [ text ] */
  return 1;
}

duk_ret_t PushPtrBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<PushPtrOp*>(udata);
  duk_push_heapptr(ctx, op->source);
  return FinishMake(ctx, op);
}

duk_ret_t NewMethodBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewMethodOp*>(udata);
  PushNative(ctx, &op->binding, op->function_proto, op->name, op->name_length);
  return FinishMake(ctx, op);
}

duk_ret_t NewObjectBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewObjectOp*>(udata);
  duk_push_object(ctx);  /* [ obj ] */
  if (op->object_proto != nullptr) {
    duk_push_heapptr(ctx, op->object_proto);  /* [ obj proto ] */
    duk_set_prototype(ctx, -2);               /* [ obj ] */
  }
  // Only slot 0 gets `field0`; the rest start null. For a count of 3 on a 64-bit build, the buffer
  // is 24 bytes, with slots 1 and 2 zero.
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
    // Each template method is put as an own property by name, so every object made shares the same
    // function values.
    duk_push_heapptr(ctx, methods[i].function);                                      /* [ obj fn ] */
    duk_put_prop_lstring(ctx, -2, methods[i].name.data(), methods[i].name.size());  /* [ obj ] */
  }
  return FinishMake(ctx, op);
}

duk_ret_t ThisBody(duk_context* ctx, void* udata) {
  duk_push_this(ctx);
  return FinishMake(ctx, static_cast<ThisOp*>(udata));
}

duk_ret_t FieldsBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<FieldsOp*>(udata);
  duk_push_heapptr(ctx, op->object);              /* [ obj ] */
  duk_get_prop_string(ctx, -1, kFieldsKey);       /* [ obj fields ] */
  duk_size_t size = 0;
  // A missing hidden key reads as `undefined`, which is not a buffer, so `fields` is null and
  // `count` is 0. A 24-byte buffer gives 3 on a 64-bit build.
  op->fields = static_cast<unsigned char*>(duk_get_buffer(ctx, -1, &size));
  op->count = op->fields != nullptr ? size / sizeof(void*) : 0;
  duk_pop_2(ctx);
  return 0;
}

duk_ret_t SetBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<SetOp*>(udata);
  duk_push_heapptr(ctx, op->target);                         /* [ target ] */
  duk_push_heapptr(ctx, op->value);                          /* [ target value ] */
  duk_put_prop_lstring(ctx, -2, op->name, op->name_length);  /* [ target ] */
  duk_pop(ctx);
  return 0;
}

duk_ret_t RegisterBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<RegisterOp*>(udata);
  duk_push_heapptr(ctx, op->global);                                             /* [ global ] */
  // The function goes onto the global under the same name it carries.
  PushNative(ctx, &op->binding, op->function_proto, op->name, op->name_length);  /* [ global fn ] */
  duk_put_prop_lstring(ctx, -2, op->name, op->name_length);                      /* [ global ] */
  duk_pop(ctx);
  return 0;
}

duk_ret_t ReadBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<ReadOp*>(udata);
  if (op->object != nullptr) {
    duk_push_heapptr(ctx, op->object);                         /* [ obj ] */
    duk_get_prop_lstring(ctx, -1, op->name, op->name_length);  /* [ obj value ] */
    duk_remove(ctx, -2);                                       /* [ value ] */
    // A missing property leaves `present` as it was. For text, `undefined` stays on the stack as
    // the one result; for numbers nothing is left.
    if (duk_is_undefined(ctx, -1)) return op->want == Want::Text ? 1 : 0;
  } else {
    duk_dup(ctx, op->index);  /* [ args... value ] */
  }
  switch (op->want) {
    case Want::Int32:
      // These conversions follow the ECMAScript ToInt32, ToUint32 and ToNumber rules, so an
      // object's `valueOf` may run.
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
  op->present = true;
  return 0;
}

duk_ret_t PushValueBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<PushValueOp*>(udata);
  if (op->want == Want::Text) {
    duk_push_lstring(ctx, op->text, op->length);
  } else {
    duk_push_number(ctx, op->number);
  }
  return 1;
}

duk_ret_t ErrorBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<ErrorOp*>(udata);
  // The message is set as a property rather than through the format, so `%` signs and embedded NUL
  // bytes in it go in as they are.
  duk_push_error_object(ctx, op->code, "%s", "");  /* [ err ] */
  duk_push_lstring(ctx, op->message, op->length);  /* [ err message ] */
  duk_put_prop_string(ctx, -2, "message");         /* [ err ] */
  return 1;
}

// 2^63 is exact in a double, so these bounds catch every value the cast cannot hold, infinities
// included. Anything else truncates toward zero: -1.9 gives -1, and 1e19 gives `INT64_MAX`.
std::int64_t ToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

}  // namespace ondrix
