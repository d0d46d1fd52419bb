// The Duktape work of every operation, as bodies for ProtectedRun (state.h): plain functions with trivial
// locals only, since a Duktape error leaves them by longjmp. Inputs and outputs travel in the op structs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ondrix/runtime.h"

namespace ondrix {

// Hidden symbols: invisible to script.
inline constexpr const char kBindingKey[] = "\xFF" "ondrix.native";
inline constexpr const char kFieldsKey[] = "\xFF" "ondrix.fields";

// Called by Duktape for every native function and method (native_call.cpp).
duk_ret_t Trampoline(duk_context* ctx);

// Keeps the value on top alive under slot `id` of the reference array.
void PutRef(duk_context* ctx, Isolate* iso, std::uint32_t id);
// Turns the value on top into text as String(v) does.
void ToText(duk_context* ctx, Isolate* iso);

struct UnrefOp {
  Isolate* iso;
  const std::uint32_t* ids;
  std::size_t count;
};
duk_ret_t UnrefBody(duk_context* ctx, void* udata);

// Sets up a new heap's stash: the reference array and the first realm's String.
struct InitOp {
  void* refs;
  void* string_fn;
};
duk_ret_t InitBody(duk_context* ctx, void* udata);

struct NewContextOp {
  Isolate* iso;
  std::uint32_t ids[kCtxRefs];
  duk_context* thr;
  void* ptrs[kCtxRefs];
};
duk_ret_t NewContextBody(duk_context* ctx, void* udata);

// Compiles and runs a program; leaves as text its completion value or, with an argument, what calling the
// completion value with the argument's text returns.
struct EvalOp {
  Isolate* iso;
  const char* source;
  std::size_t length;
  const char* argument;  // null: the completion value itself is the result
  std::size_t argument_length;
};
duk_ret_t EvalBody(duk_context* ctx, void* udata);

// Bodies that make an object and keep it under a prepared reference slot.
struct MakeOp {
  Isolate* iso;
  std::uint32_t id;
  void* ptr;  // out: null when there was no object to keep
};
// Runs a MakeOp body and wraps the object it kept in a new handle; null when there was none.
V8Object MakeHandle(Isolate* iso, duk_context* ctx, duk_safe_call_function body, MakeOp* op);

struct PushPtrOp : MakeOp {
  void* source;
};
duk_ret_t PushPtrBody(duk_context* ctx, void* udata);

struct NewMethodOp : MakeOp {
  NativeBinding binding;
  void* function_proto;
  const char* name;
  std::size_t name_length;
};
duk_ret_t NewMethodBody(duk_context* ctx, void* udata);

struct NewObjectOp : MakeOp {
  const TemplateHandle* templ;
  void* object_proto;
  void* field0;
};
duk_ret_t NewObjectBody(duk_context* ctx, void* udata);

struct ThisOp : MakeOp {};
duk_ret_t ThisBody(duk_context* ctx, void* udata);

struct FieldsOp {
  void* object;
  unsigned char* fields;  // out
  std::size_t count;      // out
};
duk_ret_t FieldsBody(duk_context* ctx, void* udata);

struct SetOp {
  void* target;
  const char* name;
  std::size_t name_length;
  void* value;
};
duk_ret_t SetBody(duk_context* ctx, void* udata);

struct RegisterOp {
  NativeBinding binding;
  void* global;
  void* function_proto;
  const char* name;
  std::size_t name_length;
};
duk_ret_t RegisterBody(duk_context* ctx, void* udata);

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

struct PushValueOp {
  Want want;
  double number;
  const char* text;
  std::size_t length;
};
duk_ret_t PushValueBody(duk_context* ctx, void* udata);

struct ErrorOp {
  duk_errcode_t code;
  const char* message;
  std::size_t length;
};
duk_ret_t ErrorBody(duk_context* ctx, void* udata);

// A script number as a 64-bit integer: truncated, saturated at the ends, NaN as 0.
std::int64_t ToInt64(double d);

}  // namespace ondrix
