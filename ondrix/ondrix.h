/*
 * ondrix: the engine library. Plain C functions that run JavaScript (Duktape underneath).
 *
 * Every handle is an opaque pointer; null means "none". Every function catches all failures at its edge and
 * answers with its null, false or zero result: nothing ever unwinds into the caller.
 *
 * Texts are zero-terminated UTF-16 and may hold lone surrogates. Texts that come back in a string handle are
 * exact: zero units and lone surrogates stay. Native function and method names are zero-terminated 8-bit
 * text in the system ANSI code page (code page 1252 outside Windows).
 *
 * Entering: each thread has one stack of entries. Entering an isolate or a context pushes it; leaving must
 * name the innermost entry, else it is refused. The entered isolate and the entered context are the innermost
 * ones of each kind, and a null isolate or context argument means the entered one. An operation that is given
 * (or resolves to) a context of another isolate fails.
 *
 * Ownership: every handle a function hands out is the caller's and is released exactly once with its destroy
 * function. Object handles keep their script object alive until v8_destroy_object; two handles to one script
 * object are released independently. String handles own a copy of their text and outlive their isolate.
 * Destroying an isolate makes the object, context and template handles that are still open on it inert: every
 * operation on them fails, and destroying them only frees them.
 */
#ifndef ONDRIX_ONDRIX_H
#define ONDRIX_ONDRIX_H

#include <stdint.h>

#if defined(_WIN32)
#  define ONDRIX_CALL __cdecl
#  if defined(ONDRIX_BUILDING)
#    define ONDRIX_API __declspec(dllexport)
#  else
#    define ONDRIX_API __declspec(dllimport)
#  endif
#else
#  define ONDRIX_CALL
#  define ONDRIX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
typedef char16_t V8Char;
#else
typedef uint16_t V8Char;
#endif

typedef void* V8Isolate;
typedef void* V8Context;
typedef void* V8Object;
typedef void* V8ObjectTemplate;
typedef void* V8String;
typedef void* V8FunctionCallbackInfo;

/* A native function or method. It runs inside the script call and may use the call's info only until it
 * returns. It fails the call with v8_throw_exception and returns; it must not let a C++ exception escape.
 * (Where the library and the callback share one C++ runtime, an escaping exception becomes an Error
 * "native callback failed"; on Windows each module has its own unwinder and the process would end.) */
typedef void(ONDRIX_CALL* V8FunctionCallback)(V8FunctionCallbackInfo info);

/* Kinds of v8_throw_exception; any other kind gives a plain Error. */
enum {
  V8_ERROR = 0,
  V8_RANGE_ERROR = 1,
  V8_REFERENCE_ERROR = 2,
  V8_SYNTAX_ERROR = 3,
  V8_TYPE_ERROR = 4
};

/* --- Isolates and contexts ----------------------------------------------------------------------------- */

/* Prepares the library. Harmless to call any number of times. */
ONDRIX_API void ONDRIX_CALL v8_init(void);

/* A new isolate (one script heap), not entered. Null when it cannot be made. */
ONDRIX_API V8Isolate ONDRIX_CALL v8_new_isolate(void);
ONDRIX_API void ONDRIX_CALL v8_enter_isolate(V8Isolate isolate);
ONDRIX_API void ONDRIX_CALL v8_leave_isolate(V8Isolate isolate);
/* Drops the isolate's entries on this thread too. Refused while script of the isolate is running. */
ONDRIX_API void ONDRIX_CALL v8_destroy_isolate(V8Isolate isolate);

/* A new context (its own global object and built-ins) in the isolate, or null. */
ONDRIX_API V8Context ONDRIX_CALL v8_new_context(V8Isolate isolate);
ONDRIX_API void ONDRIX_CALL v8_enter_context(V8Context context);
ONDRIX_API void ONDRIX_CALL v8_leave_context(V8Context context);
/* Drops the context's entries on this thread too. Objects made in it stay usable through their handles. */
ONDRIX_API void ONDRIX_CALL v8_destroy_context(V8Context context);
/* A new handle to the context's global object, or null. */
ONDRIX_API V8Object ONDRIX_CALL v8_global_object(V8Context context);

/* --- Running script -------------------------------------------------------------------------------------- */

/* Runs source as a global program in the context and gives String(completion value). Null when the source
 * does not compile, when it throws, when the conversion to a string throws, or when no context resolves. */
ONDRIX_API V8String ONDRIX_CALL v8_eval_asstr(V8Isolate isolate, V8Context context, const V8Char* source);

/* Runs source as v8_eval_asstr does; its completion value must be a function, which is then called (with an
 * undefined receiver) with one argument: the string of the argument_length units at argument, taken as data,
 * exactly (zero units and lone surrogates stay; null with a length of 0 is the empty string). Gives String()
 * of the call's result; null when the source fails, the completion value cannot be called, the call or the
 * conversion throws, or the length is negative. The text is converted into the engine's encoding in one pass,
 * straight from the caller's memory: a large text costs no compilation and no copy beside the engine's own. */
ONDRIX_API V8String ONDRIX_CALL ondrix_eval_call_asstr(V8Isolate isolate, V8Context context, const V8Char* source,
                                                       const V8Char* argument, int32_t argument_length);

/* How one byte of a single-byte code page is written in the engine: the `length` (1 to 3) bytes of `utf8`,
 * the UTF-8 form of the byte's character. A table of 256 forms, indexed by byte, stands for the code page. */
typedef struct OndrixByteForm {
  uint8_t length;
  uint8_t utf8[3];
} OndrixByteForm;

/* Runs source as ondrix_eval_call_asstr does, the argument being the text of the `length` bytes at `bytes`
 * read through `forms` (256 entries): each byte is the character whose UTF-8 form its entry holds. The bytes
 * go into the engine's encoding in one pass, straight from the caller's memory (zero bytes are characters
 * too), and the library's own copy is gone before the function runs. The bytes 00 to 7F must be their own
 * forms (the code page keeps ASCII). Null also when a form is not so, or not the shortest UTF-8 of one
 * character below U+10000 other than a surrogate, or when the length is negative. */
ONDRIX_API V8String ONDRIX_CALL ondrix_eval_call_bytes_asstr(V8Isolate isolate, V8Context context,
                                                             const V8Char* source, const char* bytes,
                                                             int32_t length, const OndrixByteForm* forms);

/* The same call, keeping what the function returns instead of its text: a new handle to it when it is an
 * object, null when it is not one or the run fails as above. */
ONDRIX_API V8Object ONDRIX_CALL ondrix_eval_call_bytes_asobject(V8Isolate isolate, V8Context context,
                                                                const V8Char* source, const char* bytes,
                                                                int32_t length, const OndrixByteForm* forms);

/* Runs source as ondrix_eval_call_asstr does and calls its function with the object that `argument` holds
 * (an object of the same isolate). Gives String() of the call's result; null as for ondrix_eval_call_asstr,
 * and when the handle is not a live object handle of the isolate. */
ONDRIX_API V8String ONDRIX_CALL ondrix_eval_call_object_asstr(V8Isolate isolate, V8Context context,
                                                              const V8Char* source, V8Object argument);

/* Whether the last evaluation on this thread (v8_eval_asstr or an ondrix_eval_call_*) gave null because
 * memory ran out (in the engine or in this library) rather than because the program failed. */
ONDRIX_API int32_t ONDRIX_CALL ondrix_eval_out_of_memory(void);

/* Every run of script in the isolate (an evaluation, and whatever a property read or a conversion calls)
 * stops with a RangeError once it has run longer than `milliseconds`, counted from when it started; 0 or less
 * means no limit, which is how an isolate starts. A stopped run cannot catch the error to go on: it is thrown
 * again at every catch and finally until the run has ended. The limit is checked between bytecode
 * instructions; one built-in call (a JSON.parse, a regular expression match) is not interrupted. False when
 * no isolate resolves. */
ONDRIX_API int32_t ONDRIX_CALL ondrix_set_time_limit(V8Isolate isolate, int32_t milliseconds);

/* Bytes the isolate's heap holds from the C runtime now (Duktape's blocks, with the chunks of small blocks
 * kept for reuse): what a caller that keeps values in the isolate between runs counts against its bound. -1
 * when no isolate resolves (a null isolate means the entered one). */
ONDRIX_API int64_t ONDRIX_CALL ondrix_heap_bytes(V8Isolate isolate);

/* Of those, the bytes of the large blocks the heap keeps in reserve for its next texts (a script that parses
 * one text after another asks for blocks of their sizes every time), which ondrix_release_heap_spare gives
 * back to the C runtime. -1 when no isolate resolves. */
ONDRIX_API int64_t ONDRIX_CALL ondrix_heap_spare_bytes(V8Isolate isolate);
ONDRIX_API void ONDRIX_CALL ondrix_release_heap_spare(V8Isolate isolate);

/* Whether the last evaluation on this thread (v8_eval_asstr or an ondrix_eval_call_*) gave null because it
 * ran longer than its isolate's time limit. The isolate and the context stay usable. */
ONDRIX_API int32_t ONDRIX_CALL ondrix_eval_timed_out(void);

/* Why the last evaluation on this thread (v8_eval_asstr or an ondrix_eval_call_*) gave null when the program
 * failed: String() of what it threw, such as "SyntaxError: invalid json (at offset 1)", as a new string handle
 * (the caller destroys it). Null when that evaluation gave a result, was refused its arguments, ran out of
 * memory or overran its time limit, and when the thrown value cannot be turned into text. */
ONDRIX_API V8String ONDRIX_CALL ondrix_eval_error(void);

/* --- Strings ----------------------------------------------------------------------------------------------- */

/* The string's UTF-16 units (zero-terminated after *length units) and their count, valid until
 * v8_destroy_string. Null string: null and a length of 0. */
ONDRIX_API const V8Char* ONDRIX_CALL v8_strinfo(V8String string, int32_t* length);
ONDRIX_API void ONDRIX_CALL v8_destroy_string(V8String string);

/* --- Templates and objects --------------------------------------------------------------------------------- */

/* A template for objects with the given number of internal fields (negative counts as 0), or null. */
ONDRIX_API V8ObjectTemplate ONDRIX_CALL v8_new_object_template(V8Isolate isolate, int32_t internal_field_count);
/* Objects already made from the template keep their methods and fields. */
ONDRIX_API void ONDRIX_CALL v8_destroy_object_template(V8ObjectTemplate templ);
/* Objects made from now on get a method `name` whose calls run callback with data. The function is made in
 * the given or entered context (or the isolate's first realm when none is entered). */
ONDRIX_API int32_t ONDRIX_CALL v8_object_template_add_method(V8Isolate isolate, V8Context context,
                                                             V8ObjectTemplate templ, const char* name,
                                                             V8FunctionCallback callback, void* data);
/* A new object from the template in the given or entered context; its internal field 0 (when it has one)
 * holds internal_field_0, the others null. Null on failure. */
ONDRIX_API V8Object ONDRIX_CALL v8_new_object(V8Isolate isolate, V8Context context, V8ObjectTemplate templ,
                                              void* internal_field_0);

ONDRIX_API void ONDRIX_CALL v8_destroy_object(V8Object object);
/* 0 for objects not made from a template. */
ONDRIX_API int32_t ONDRIX_CALL v8_object_internal_field_count(V8Object object);
/* Null when the index is out of range. */
ONDRIX_API void* ONDRIX_CALL v8_object_get_internal_field(V8Object object, int32_t index);
/* False when the index is out of range. */
ONDRIX_API int32_t ONDRIX_CALL v8_object_set_internal_field(V8Object object, int32_t index, void* value);
/* target[name] = value, as a strict-mode assignment: false when it throws or is refused. */
ONDRIX_API int32_t ONDRIX_CALL v8_set_object(V8Isolate isolate, V8Context context, const V8Char* name,
                                             V8Object target, V8Object value);

/* Property readers. A property that is absent (reads as undefined), or whose read throws, gives `fallback`
 * (int32, uint32) or writes nothing and answers false (int64, float). Other values convert as ToInt32,
 * ToUint32 or ToNumber do (int64: truncated toward zero, NaN as 0, saturated at the int64 limits); a value
 * whose conversion throws counts as absent. */
ONDRIX_API int32_t ONDRIX_CALL v8_object_get_int32_field(V8Object object, const V8Char* name, int32_t fallback);
ONDRIX_API uint32_t ONDRIX_CALL v8_object_get_uint32_field(V8Object object, const V8Char* name,
                                                           uint32_t fallback);
ONDRIX_API int32_t ONDRIX_CALL v8_object_get_int64_field(V8Object object, const V8Char* name, int64_t* value);
ONDRIX_API int32_t ONDRIX_CALL v8_object_get_float_field(V8Object object, const V8Char* name, double* value);
/* String(property), or null when the property is absent or the read or the conversion throws. */
ONDRIX_API V8String ONDRIX_CALL v8_object_get_string_field(V8Object object, const V8Char* name);

/* --- Native functions ------------------------------------------------------------------------------------- */

/* Makes the global function `name` of the context, whose calls run callback with data. */
ONDRIX_API int32_t ONDRIX_CALL v8_register_native_function(V8Isolate isolate, V8Context context, const char* name,
                                                           V8FunctionCallback callback, void* data);

/* The following work on the info that a running callback received. */
ONDRIX_API void* ONDRIX_CALL v8_FunctionCallbackInfo_data(V8FunctionCallbackInfo info);
/* A new handle to the call's receiver, or null when the receiver is not an object. */
ONDRIX_API V8Object ONDRIX_CALL v8_FunctionCallbackInfo_this(V8FunctionCallbackInfo info);
ONDRIX_API int32_t ONDRIX_CALL v8_FunctionCallbackInfo_arg_count(V8FunctionCallbackInfo info);
/* String(argument). For an index below the argument count there is always a string (empty when the
 * conversion throws); null beyond it. */
ONDRIX_API V8String ONDRIX_CALL v8_FunctionCallbackInfo_arg_as_str(V8FunctionCallbackInfo info, int32_t index);
/* ToInt32 / int64 as for the property readers / ToNumber of the argument. False, with nothing written, when
 * the index is out of range or the conversion throws. */
ONDRIX_API int32_t ONDRIX_CALL v8_FunctionCallbackInfo_arg_as_int32(V8FunctionCallbackInfo info, int32_t index,
                                                                    int32_t* value);
ONDRIX_API int32_t ONDRIX_CALL v8_FunctionCallbackInfo_arg_as_int64(V8FunctionCallbackInfo info, int32_t index,
                                                                    int64_t* value);
ONDRIX_API int32_t ONDRIX_CALL v8_FunctionCallbackInfo_arg_as_float(V8FunctionCallbackInfo info, int32_t index,
                                                                    double* value);
/* The call's result; the last one set wins. A null text returns the empty string. */
ONDRIX_API void ONDRIX_CALL v8_FunctionCallbackInfo_return_int32(V8FunctionCallbackInfo info, int32_t value);
ONDRIX_API void ONDRIX_CALL v8_FunctionCallbackInfo_return_float(V8FunctionCallbackInfo info, double value);
ONDRIX_API void ONDRIX_CALL v8_FunctionCallbackInfo_return_string(V8FunctionCallbackInfo info,
                                                                  const V8Char* value);

/* Makes the innermost running callback of this thread fail with an error of the kind (V8_TYPE_ERROR...)
 * whose message is `message`; the script sees it thrown once the callback returns, and any result set is
 * dropped. The last call wins. Does nothing when no callback is running. */
ONDRIX_API void ONDRIX_CALL v8_throw_exception(int32_t kind, const V8Char* message);

/* --- For tests ------------------------------------------------------------------------------------------ */

/* How many isolate, context, template, object and string handles are open, all threads together. */
ONDRIX_API int32_t ONDRIX_CALL ondrix_debug_live_handles(void);
/* The entered isolate and context of this thread (null when none). Either pointer may be null. */
ONDRIX_API void ONDRIX_CALL ondrix_debug_entered(V8Isolate* isolate, V8Context* context);

#ifdef __cplusplus
}
#endif

#endif
