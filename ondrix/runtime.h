// The library's inner state: isolates (Duktape heaps), contexts (Duktape threads with their own global
// environment), the handles we hand out, and the protected calls through which every Duktape operation runs.
//
// Duktape reports errors with longjmp. No longjmp may cross a C++ frame that has something to destroy or a
// try block, so every operation that can throw runs in a "body": a plain function with only trivial locals,
// started by duk_safe_call, whose inputs and outputs travel in a plain struct. Everything that allocates on
// the C++ side happens before or after the body, never inside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "duktape.h"
#include "ondrix/ondrix.h"
#include "ondrix/small_blocks.h"

namespace ondrix {

enum : std::uint32_t {
  kIsolateMagic = 0x6F6E6931,
  kContextMagic = 0x6F6E6332,
  kTemplateMagic = 0x6F6E7433,
  kObjectMagic = 0x6F6E6F34,
  kStringMagic = 0x6F6E7335,
  kCallMagic = 0x6F6E6936,
};

struct Isolate;

// Every handle made on an isolate is linked into the isolate's list, so that destroying the isolate can
// make the handles that are still open inert.
struct Handle {
  std::uint32_t magic = 0;
  Isolate* iso = nullptr;
  Handle* prev = nullptr;
  Handle* next = nullptr;
};

struct ObjectHandle : Handle {
  void* ptr = nullptr;  // Duktape heap pointer, valid while our reference keeps the object reachable
  std::uint32_t ref = 0;
};

// What a context keeps referenced: its thread, its global object and the two prototypes that objects and
// functions made for it need.
enum { kCtxThread, kCtxGlobal, kCtxObjectProto, kCtxFunctionProto, kCtxRefs };

struct ContextHandle : Handle {
  duk_context* thr = nullptr;
  void* ptrs[kCtxRefs] = {};
  std::uint32_t refs[kCtxRefs] = {};
};

struct Method {
  std::string name;  // CESU-8
  void* function = nullptr;
  std::uint32_t ref = 0;
};

struct TemplateHandle : Handle {
  std::int32_t field_count = 0;
  std::vector<Method> methods;
};

struct StringHandle {
  std::uint32_t magic = kStringMagic;
  std::u16string text;
};

// A context that was destroyed while its thread was running script; its references go once it stops.
struct DeferredContext {
  duk_context* thr = nullptr;
  std::uint32_t refs[kCtxRefs] = {};
};

struct Isolate {
  std::uint32_t magic = kIsolateMagic;
  bool dying = false;
  duk_context* main = nullptr;
  void* refs = nullptr;       // the array in the heap stash that holds every reference we keep
  void* string_fn = nullptr;  // the first realm's String, which alone can turn a symbol into text
  std::vector<std::uint32_t> free_refs;
  std::uint32_t next_ref = 0;
  // The innermost thread that runs our work, or null when no script runs. Work goes to it, since a Duktape
  // thread that is suspended below another must not be called into.
  duk_context* current = nullptr;
  int depth = 0;
  std::vector<duk_context*> busy;  // context threads that an evaluation runs on, outermost first
  std::vector<DeferredContext> deferred;
  Handle handles;  // sentinel of the circular handle list
  // Requests for memory that the system refused (Duktape may still have found room by collecting garbage).
  std::uint32_t alloc_failures = 0;
  // How long one run may take (0: no limit), when the current run must end, and whether it was stopped.
  std::int32_t time_limit_ms = 0;
  std::int64_t deadline_ns = 0;
  bool timed_out = false;
  SmallBlocks blocks;  // Duktape's memory; outlives the heap, which is destroyed before the isolate

  Isolate() { handles.prev = handles.next = &handles; }
};

// The call information that a native callback receives; lives in the trampoline's frame.
struct CallInfo {
  std::uint32_t magic;
  CallInfo* prev;  // the next outer running callback of this thread
  Isolate* iso;
  duk_context* ctx;
  void* data;
  duk_idx_t nargs;
  duk_idx_t result_slot;
  duk_idx_t error_slot;
  bool has_result;
  bool has_error;
};

// What a native function object carries, in a hidden buffer property.
struct NativeBinding {
  Isolate* iso;
  V8FunctionCallback callback;
  void* data;
};

}  // namespace ondrix
