// The engine library's functions, bound at first use.
//
// The plug-in does not import the engine library when it loads: a host may keep plug-ins in a folder of their
// own and load them with a plain load call, where the system would not look beside the plug-in, and a
// missing engine library must not cost the actions that need no engine. So the library is looked for at first
// use, beside the module this code is linked into first, then where the system looks for libraries, and its
// functions are reached through the table below. Every wrapper calls the library only through it.
//
// A function the wrappers need is added in one place, the list here: the table gets a slot of the function's
// own type (taken from its declaration in ondrix/ondrix.h), the lookup binds it by name, and a library that
// lacks it is refused with a message that names it.
#pragma once

#include <stdexcept>
#include <string>

#include "ondrix/ondrix.h"

#define QUILLET_ENGINE_LIBRARY_FUNCTIONS(X) \
  X(v8_init)                                \
  X(v8_new_isolate)                         \
  X(v8_enter_isolate)                       \
  X(v8_leave_isolate)                       \
  X(v8_destroy_isolate)                     \
  X(v8_new_context)                         \
  X(v8_enter_context)                       \
  X(v8_leave_context)                       \
  X(v8_destroy_context)                     \
  X(v8_global_object)                       \
  X(v8_eval_asstr)                          \
  X(ondrix_eval_out_of_memory)              \
  X(ondrix_eval_call_asstr)                 \
  X(ondrix_eval_call_bytes_asstr)           \
  X(ondrix_eval_call_bytes_asobject)        \
  X(ondrix_eval_call_object_asstr)          \
  X(ondrix_eval_timed_out)                  \
  X(ondrix_eval_error)                      \
  X(ondrix_set_time_limit)                  \
  X(ondrix_heap_bytes)                      \
  X(ondrix_heap_spare_bytes)                \
  X(ondrix_release_heap_spare)              \
  X(v8_strinfo)                             \
  X(v8_destroy_string)                      \
  X(v8_new_object_template)                 \
  X(v8_destroy_object_template)             \
  X(v8_object_template_add_method)          \
  X(v8_new_object)                          \
  X(v8_destroy_object)                      \
  X(v8_object_internal_field_count)         \
  X(v8_object_get_internal_field)           \
  X(v8_object_set_internal_field)           \
  X(v8_set_object)                          \
  X(v8_object_get_int32_field)              \
  X(v8_object_get_uint32_field)             \
  X(v8_object_get_int64_field)              \
  X(v8_object_get_float_field)              \
  X(v8_object_get_string_field)             \
  X(v8_register_native_function)            \
  X(v8_FunctionCallbackInfo_data)           \
  X(v8_FunctionCallbackInfo_this)           \
  X(v8_FunctionCallbackInfo_arg_count)      \
  X(v8_FunctionCallbackInfo_arg_as_str)     \
  X(v8_FunctionCallbackInfo_arg_as_int32)   \
  X(v8_FunctionCallbackInfo_arg_as_int64)   \
  X(v8_FunctionCallbackInfo_arg_as_float)   \
  X(v8_FunctionCallbackInfo_return_int32)   \
  X(v8_FunctionCallbackInfo_return_float)   \
  X(v8_FunctionCallbackInfo_return_string)  \
  X(v8_throw_exception)

// One slot per function, named as the function and typed as its declaration.
struct TEngineLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is a name, declared here; parentheses would not compile.
#define QUILLET_ENGINE_LIBRARY_SLOT(name) decltype(&::name) name = nullptr;
  QUILLET_ENGINE_LIBRARY_FUNCTIONS(QUILLET_ENGINE_LIBRARY_SLOT)
#undef QUILLET_ENGINE_LIBRARY_SLOT
};

// The engine library could not be found or loaded, or lacks a function. Message() says which file, where it
// was looked for and what was wrong, for the person at the screen; what() is the same text in UTF-8.
class EEngineLibraryUnavailable : public std::runtime_error {
 public:
  explicit EEngineLibraryUnavailable(std::u16string message);
  const std::u16string& Message() const noexcept { return message_; }

 private:
  std::u16string message_;
};

// The bound table. The first call looks for the library; once bound it stays loaded, and bound, until the
// process ends (engine state released at unload still calls into it). A call that fails throws
// EEngineLibraryUnavailable and the next call looks again, so a library put in place later is found.
const TEngineLibrary& EngineLibrary();
