// The native call path: native functions and methods registered for scripts, the trampoline through which
// Duktape calls them, and what a callback can do with its call information. A callback never unwinds through
// the script engine: its error is recorded, and the trampoline throws it once the callback has returned.
#include "ondrix/native_call.h"

#include <cstring>
#include <string>

#include "ondrix/guard.h"
#include "ondrix/read_value.h"
#include "ondrix/references.h"
#include "ondrix/state.h"
#include "ondrix/string_handles.h"
#include "ondrix/text.h"

namespace ondrix {
namespace {

// Hidden symbol, invisible to script: the NativeBinding that a native function carries.
constexpr const char kBindingKey[] = "\xFF" "ondrix.native";

// Input to RegisterBody: the binding to copy into the new function, heap pointers to the realm's
// global object and Function.prototype, and a name pointing into a string owned by the caller,
// valid only while the protected run lasts.
struct RegisterOp {
  NativeBinding binding;
  void* global;
  void* function_proto;
  const char* name;
  std::size_t name_length;
};

// Runs under ProtectedRun with no arguments and no results, so the stack ends as it began; the
// name serves both as the global property key and as the function's name.
duk_ret_t RegisterBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<RegisterOp*>(udata);
  duk_push_heapptr(ctx, op->global);                                             /* [ global ] */
  PushNative(ctx, &op->binding, op->function_proto, op->name, op->name_length);  /* [ global fn ] */
  duk_put_prop_lstring(ctx, -2, op->name, op->name_length);                      /* [ global ] */
  duk_pop(ctx);
  return 0;
}

// ThisOp adds nothing to MakeOp; ThisBody pushes the call's this value and FinishMake turns the
// top of the stack into a handle.
struct ThisOp : MakeOp {};

duk_ret_t ThisBody(duk_context* ctx, void* udata) {
  duk_push_this(ctx);
  return FinishMake(ctx, static_cast<ThisOp*>(udata));
}

// want picks which field is used: Text pushes length bytes of text, and any other want pushes
// number.
struct PushValueOp {
  Want want;
  double number;
  const char* text;
  std::size_t length;
};

// Returns 1 so ProtectedRun keeps exactly one value, which SetResult moves into the result slot.
duk_ret_t PushValueBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<PushValueOp*>(udata);
  if (op->want == Want::Text) {
    duk_push_lstring(ctx, op->text, op->length);
  } else {
    duk_push_number(ctx, op->number);
  }
  return 1;
}

struct ErrorOp {
  duk_errcode_t code;
  const char* message;
  std::size_t length;
};

duk_ret_t ErrorBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<ErrorOp*>(udata);
  // The error is made with an empty format and its message set afterwards from an explicit length,
  // so the message is never read as a format string and any zero bytes in it are kept.
  duk_push_error_object(ctx, op->code, "%s", "");  /* [ err ] */
  duk_push_lstring(ctx, op->message, op->length);  /* [ err message ] */
  duk_put_prop_string(ctx, -2, "message");         /* [ err ] */
  return 1;
}

// Kinds not listed fall to a plain Error, so an unknown kind still throws.
duk_errcode_t ErrorCode(std::int32_t kind) {
  switch (kind) {
    case V8_RANGE_ERROR:
      return DUK_ERR_RANGE_ERROR;
    case V8_REFERENCE_ERROR:
      return DUK_ERR_REFERENCE_ERROR;
    case V8_SYNTAX_ERROR:
      return DUK_ERR_SYNTAX_ERROR;
    case V8_TYPE_ERROR:
      return DUK_ERR_TYPE_ERROR;
    default:
      return DUK_ERR_ERROR;
  }
}

// Makes the error that the trampoline throws once the callback returns.
void RecordError(CallInfo* info, std::int32_t kind, const std::string& message) noexcept {
  // op holds only the message's data pointer, so message must outlive the ProtectedRun.
  ErrorOp op{ErrorCode(kind), message.data(), message.size()};
  ProtectedRun(info->iso, info->ctx, ErrorBody, &op, 0, 1);
  // Should even making the error fail, what the failure left is thrown instead.
  duk_replace(info->ctx, info->error_slot);
  // A later RecordError in the same call overwrites the error slot, so the last error recorded is
  // the one thrown.
  info->has_error = true;
}

void SetResult(CallInfo* info, PushValueOp& op) {
  // ProtectedRun leaves one value on top either way: on success the pushed value, which
  // duk_replace moves into the result slot; on failure the failure value, which is dropped so the
  // stack keeps its shape and any earlier result stays.
  if (ProtectedRun(info->iso, info->ctx, PushValueBody, &op, 0, 1) == DUK_EXEC_SUCCESS) {
    duk_replace(info->ctx, info->result_slot);
    info->has_result = true;
  } else {
    duk_pop(info->ctx);
  }
}

// op is taken by value; a handle that is not a live call is ignored without effect.
void Return(V8FunctionCallbackInfo info, PushValueOp op) {
  if (CallInfo* call = AsCall(info)) SetResult(call, op);
}

// Reads argument index of the current call into op and leaves nothing on the stack, so it serves
// only number wants; false for a bad handle, an index outside 0..nargs-1, or a failed read.
// Example: with 2 arguments, index 2 returns false before any engine work.
bool ReadArgument(V8FunctionCallbackInfo info, std::int32_t index, Want want, ReadOp& op) {
  CallInfo* call = AsCall(info);
  if (call == nullptr || index < 0 || index >= call->nargs) return false;
  op.iso = call->iso;
  op.object = nullptr;
  op.index = index;
  op.want = want;
  op.present = false;
  return ProtectedRun(call->iso, call->ctx, ReadBody, &op, 0, 0) == DUK_EXEC_SUCCESS;
}

// Runs the native callback, which may be C++ and may throw: this frame returns normally in every case, so
// that the trampoline alone throws into the script.
void RunCallback(CallInfo* info, const NativeBinding& binding) noexcept {
  Isolate* iso = info->iso;
  // The callback runs on the call's own context, so the isolate's current context and depth are
  // set for its duration and restored afterwards however it ended.
  duk_context* const saved = iso->current;
  iso->current = info->ctx;
  ++iso->depth;
  // Chaining through prev lets a callback that runs script calling another native function get the
  // outer call back when the inner one ends; v8_throw_exception finds the innermost call this way.
  info->prev = CurrentCall();
  SetCurrentCall(info);
  try {
    binding.callback(info);
  } catch (...) {
    // Any C++ exception becomes a recorded error here instead of crossing Duktape's frames.
    Guarded([&] { RecordError(info, V8_ERROR, "native callback failed"); });
  }
  SetCurrentCall(info->prev);
  --iso->depth;
  iso->current = saved;
}

// Called by Duktape for every native function and method. Only trivial locals live here, because the error
// of a failed callback leaves this frame by longjmp.
duk_ret_t Trampoline(duk_context* ctx) {
  CallInfo info;
  // With DUK_VARARGS every argument sits on the value stack at indices 0..nargs-1.
  info.nargs = duk_get_top(ctx);                   /* [ args... ] */
  duk_push_current_function(ctx);                  /* [ args... fn ] */
  duk_get_prop_string(ctx, -1, kBindingKey);       /* [ args... fn binding ] */
  duk_size_t size = 0;
  const void* buffer = duk_get_buffer(ctx, -1, &size);
  // A function whose hidden binding is missing or of the wrong size throws a TypeError without
  // reaching any callback.
  if (buffer == nullptr || size != sizeof(NativeBinding)) return DUK_RET_TYPE_ERROR;
  NativeBinding binding;
  // Copied into a local so the binding stays usable after its buffer is popped.
  std::memcpy(&binding, buffer, sizeof binding);
  duk_pop_2(ctx);                                  /* [ args... ] */
  // Two slots are reserved above the arguments, both starting undefined. Example: with 2
  // arguments, result_slot is 2 and error_slot is 3.
  duk_push_undefined(ctx);
  duk_push_undefined(ctx);                         /* [ args... result error ] */
  info.error_slot = duk_get_top_index(ctx);
  info.result_slot = info.error_slot - 1;
  info.magic = kCallMagic;
  info.prev = nullptr;
  info.iso = binding.iso;
  info.ctx = ctx;
  info.data = binding.data;
  info.has_result = false;
  info.has_error = false;
  RunCallback(&info, binding);
  // The error takes priority, so a result set in the same call is never returned; duk_throw does
  // not come back.
  if (info.has_error) {
    duk_dup(ctx, info.error_slot);
    (void)duk_throw(ctx);
  }
  if (info.has_result) {
    duk_dup(ctx, info.result_slot);
    return 1;
  }
  // Returning 0 gives the script undefined.
  return 0;
}

}  // namespace

// The binding is copied byte for byte into a fixed buffer under a hidden key, which Trampoline
// reads back with a matching size check; the function accepts any number of arguments.
void PushNative(duk_context* ctx, const NativeBinding* binding, void* function_proto, const char* name,
                std::size_t name_length) {
  duk_push_c_function(ctx, Trampoline, DUK_VARARGS);  /* [ ... fn ] */
  if (function_proto != nullptr) {
    duk_push_heapptr(ctx, function_proto);  /* [ ... fn proto ] */
    duk_set_prototype(ctx, -2);             /* [ ... fn ] */
  }
  void* buffer = duk_push_fixed_buffer(ctx, sizeof(NativeBinding));  /* [ ... fn buf ] */
  std::memcpy(buffer, binding, sizeof(NativeBinding));
  duk_put_prop_string(ctx, -2, kBindingKey);  /* [ ... fn ] */
  duk_push_string(ctx, "name");
  duk_push_lstring(ctx, name, name_length);  /* [ ... fn "name" name ] */
  // DUK_DEFPROP_FORCE lets this define replace an existing name property whatever its attributes;
  // the new one is left configurable.
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE | DUK_DEFPROP_SET_CONFIGURABLE);  /* [ ... fn ] */
}

}  // namespace ondrix

using namespace ondrix;

extern "C" {

// Returns 1 on success; 0 on a null name or callback, an unresolved isolate or context, a missing
// context, or a failed run. The ANSI name is converted to CESU-8 before use.
int32_t v8_register_native_function(V8Isolate isolate, V8Context context, const char* name,
                                    V8FunctionCallback callback, void* data) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    Isolate* iso = nullptr;
    ContextHandle* c = nullptr;
    if (name == nullptr || callback == nullptr || !Resolve(isolate, context, iso, c) || c == nullptr) return 0;
    const std::string key = Cesu8FromAnsi(name);
    RegisterOp op{NativeBinding{iso, callback, data}, c->ptrs[kCtxGlobal], c->ptrs[kCtxFunctionProto],
                  key.data(), key.size()};
    return ProtectedRun(iso, Work(iso), RegisterBody, &op, 0, 0) == DUK_EXEC_SUCCESS ? 1 : 0;
  });
}

// The data pointer given when the function or method was registered; null for a handle that is not
// a call.
void* v8_FunctionCallbackInfo_data(V8FunctionCallbackInfo info) {
  CallInfo* call = AsCall(info);
  return call != nullptr ? call->data : nullptr;
}

V8Object v8_FunctionCallbackInfo_this(V8FunctionCallbackInfo info) {
  return Guarded<V8Object>(nullptr, [&]() -> V8Object {
    CallInfo* call = AsCall(info);
    if (call == nullptr) return nullptr;
    ThisOp op{};
    return MakeHandle(call->iso, call->ctx, ThisBody, &op);
  });
}

// 0 also for a handle that is not a call.
int32_t v8_FunctionCallbackInfo_arg_count(V8FunctionCallbackInfo info) {
  CallInfo* call = AsCall(info);
  return call != nullptr ? static_cast<int32_t>(call->nargs) : 0;
}

V8String v8_FunctionCallbackInfo_arg_as_str(V8FunctionCallbackInfo info, int32_t index) {
  // Unlike the number readers this keeps one value on the stack, which PopOnExit removes after
  // StringOfTop has read it; a failed read gives the empty string, while a bad handle or index
  // gives null.
  return Guarded<V8String>(nullptr, [&]() -> V8String {
    CallInfo* call = AsCall(info);
    if (call == nullptr || index < 0 || index >= call->nargs) return nullptr;
    ReadOp op{};
    op.iso = call->iso;
    op.index = index;
    op.want = Want::Text;
    const duk_int_t rc = ProtectedRun(call->iso, call->ctx, ReadBody, &op, 0, 1);
    PopOnExit pop{call->ctx, 1};
    return rc == DUK_EXEC_SUCCESS ? StringOfTop(call->ctx) : EmptyString();
  });
}

int32_t v8_FunctionCallbackInfo_arg_as_int32(V8FunctionCallbackInfo info, int32_t index, int32_t* value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ReadOp op{};
    if (value == nullptr || !ReadArgument(info, index, Want::Int32, op)) return 0;
    *value = op.i32;
    return 1;
  });
}

int32_t v8_FunctionCallbackInfo_arg_as_int64(V8FunctionCallbackInfo info, int32_t index, int64_t* value) {
  // The argument is read as a double and ToInt64 converts it.
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ReadOp op{};
    if (value == nullptr || !ReadArgument(info, index, Want::Number, op)) return 0;
    *value = ToInt64(op.number);
    return 1;
  });
}

int32_t v8_FunctionCallbackInfo_arg_as_float(V8FunctionCallbackInfo info, int32_t index, double* value) {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    ReadOp op{};
    if (value == nullptr || !ReadArgument(info, index, Want::Number, op)) return 0;
    *value = op.number;
    return 1;
  });
}

void v8_FunctionCallbackInfo_return_int32(V8FunctionCallbackInfo info, int32_t value) {
  // The int32 is widened to double, which holds every int32 exactly.
  Guarded([&] { Return(info, PushValueOp{Want::Number, static_cast<double>(value), nullptr, 0}); });
}

void v8_FunctionCallbackInfo_return_float(V8FunctionCallbackInfo info, double value) {
  Guarded([&] { Return(info, PushValueOp{Want::Number, value, nullptr, 0}); });
}

void v8_FunctionCallbackInfo_return_string(V8FunctionCallbackInfo info, const V8Char* value) {
  Guarded([&] {
    // Checked first so no text is converted for a handle that is not a call.
    if (AsCall(info) == nullptr) return;
    const std::string text = Cesu8FromText(value);
    Return(info, PushValueOp{Want::Text, 0, text.data(), text.size()});
  });
}

void v8_throw_exception(int32_t kind, const V8Char* message) {
  // Acts on the innermost running call rather than a given handle, and does nothing when no call
  // is running; the error is thrown only after the callback returns, so the rest of the callback
  // still runs.
  Guarded([&] {
    if (CallInfo* call = CurrentCall()) RecordError(call, kind, Cesu8FromText(message));
  });
}

}  // extern "C"
