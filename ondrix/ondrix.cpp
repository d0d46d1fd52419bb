// The exported v8_* functions. Each one checks its handles, prepares on the C++ side, runs its Duktape work in
// a body (see runtime.h), and turns the outcome into a handle, a value or its failure result. Nothing is
// thrown out of them: every one ends in a catch-all.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "runtime.h"
#include "text.h"
#include "time_limit.h"

namespace ondrix {
namespace {

// --- State ---------------------------------------------------------------------------------------------------

std::atomic<std::int32_t> g_live{0};

struct Entry {
  bool is_context;
  void* handle;
};

// This thread's entered isolates and contexts, innermost last.
// At process exit the thread's thread_local objects are destroyed before the static ones, and a plug-in may
// well release its engine from a static destructor. From then on the thread counts as having nothing entered,
// and leaving or destroying does not touch the list that is gone.
thread_local bool t_entries_gone = false;
struct EntryList : std::vector<Entry> {
  ~EntryList() { t_entries_gone = true; }
};
thread_local EntryList t_entries;
// The innermost native callback running on this thread.
thread_local CallInfo* t_call = nullptr;
// Whether the last evaluation of this thread gave no result because memory ran out, or because it ran
// longer than its isolate's time limit.
thread_local bool t_eval_out_of_memory = false;
thread_local bool t_eval_timed_out = false;

const char kBindingKey[] = "\xFF" "ondrix.native";  // hidden symbols: invisible to script
const char kFieldsKey[] = "\xFF" "ondrix.fields";

// Duktape's memory, counted where the system refuses it: an evaluation that fails after such a refusal failed
// for lack of memory, not because of its program.
void* HeapAlloc(void* udata, duk_size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr && size != 0) ++static_cast<Isolate*>(udata)->alloc_failures;
  return p;
}

void* HeapRealloc(void* udata, void* ptr, duk_size_t size) {
  void* p = std::realloc(ptr, size);
  if (p == nullptr && size != 0) ++static_cast<Isolate*>(udata)->alloc_failures;
  return p;
}

void HeapFree(void*, void* ptr) { std::free(ptr); }

[[noreturn]] void Fatal(void*, const char* msg) {
  std::fprintf(stderr, "ondrix: fatal script engine error: %s\n", msg != nullptr ? msg : "");
  std::abort();
}

// --- Handle checks -----------------------------------------------------------------------------------------

Isolate* AsIsolate(void* p) {
  auto* iso = static_cast<Isolate*>(p);
  return iso != nullptr && iso->magic == kIsolateMagic && !iso->dying ? iso : nullptr;
}

// A live handle of the given kind, whose isolate is still there.
template <class T>
T* AsLive(void* p, std::uint32_t magic) {
  auto* h = static_cast<T*>(p);
  if (h == nullptr || h->magic != magic || h->iso == nullptr || h->iso->dying) return nullptr;
  return h;
}

ContextHandle* AsContext(void* p) { return AsLive<ContextHandle>(p, kContextMagic); }
TemplateHandle* AsTemplate(void* p) { return AsLive<TemplateHandle>(p, kTemplateMagic); }
ObjectHandle* AsObject(void* p) { return AsLive<ObjectHandle>(p, kObjectMagic); }

// The info of a callback that is running now and is the innermost one of its isolate: only its thread may be
// worked on.
CallInfo* AsCall(void* p) {
  for (CallInfo* c = t_call; c != nullptr; c = c->prev) {
    if (c == p) return c->iso->current == c->ctx ? c : nullptr;
  }
  return nullptr;
}

Isolate* EnteredIsolate() {
  if (t_entries_gone) return nullptr;
  for (auto it = t_entries.rbegin(); it != t_entries.rend(); ++it) {
    if (!it->is_context) return static_cast<Isolate*>(it->handle);
  }
  return nullptr;
}

ContextHandle* EnteredContext() {
  if (t_entries_gone) return nullptr;
  for (auto it = t_entries.rbegin(); it != t_entries.rend(); ++it) {
    if (it->is_context) return static_cast<ContextHandle*>(it->handle);
  }
  return nullptr;
}

// The isolate and context that an operation works in: given ones, else the entered ones. A context of
// another isolate than the resolved one is refused.
bool Resolve(V8Isolate isolate, V8Context context, Isolate*& iso, ContextHandle*& ctx) {
  iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
  if (iso == nullptr) return false;
  if (context != nullptr) {
    ctx = AsContext(context);
    if (ctx == nullptr) return false;
  } else {
    ctx = EnteredContext();
  }
  return ctx == nullptr || ctx->iso == iso;
}

// For operations on a template: its isolate (a given one must be the same) and the given or entered context,
// which must belong to it when there is one.
bool ResolveForTemplate(V8Isolate isolate, V8Context context, TemplateHandle* t, ContextHandle*& ctx) {
  if (isolate != nullptr && AsIsolate(isolate) != t->iso) return false;
  if (context != nullptr) {
    ctx = AsContext(context);
    if (ctx == nullptr) return false;
  } else {
    ctx = EnteredContext();
  }
  return ctx == nullptr || ctx->iso == t->iso;
}

void RemoveEntries(bool is_context, void* handle) {
  if (t_entries_gone) return;
  t_entries.erase(std::remove_if(t_entries.begin(), t_entries.end(),
                                 [&](const Entry& e) { return e.is_context == is_context && e.handle == handle; }),
                  t_entries.end());
}

void Leave(bool is_context, void* handle) {
  if (t_entries_gone) return;
  // Entries nest: leaving anything but the innermost entry is refused.
  if (!t_entries.empty() && t_entries.back().is_context == is_context && t_entries.back().handle == handle) {
    t_entries.pop_back();
  }
}

void Link(Isolate* iso, Handle* h) {
  h->iso = iso;
  h->prev = iso->handles.prev;
  h->next = &iso->handles;
  iso->handles.prev->next = h;
  iso->handles.prev = h;
  ++g_live;
}

void Unlink(Handle* h) {
  if (h->prev != nullptr) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
  }
  h->prev = h->next = nullptr;
  h->magic = 0;
  --g_live;
}

// --- References -----------------------------------------------------------------------------------------------

// A slot in the isolate's reference array. Room for giving every slot back is reserved here, so that giving
// back never allocates.
std::uint32_t TakeRefId(Isolate* iso) {
  if (!iso->free_refs.empty()) {
    const std::uint32_t id = iso->free_refs.back();
    iso->free_refs.pop_back();
    return id;
  }
  iso->free_refs.reserve(static_cast<std::size_t>(iso->next_ref) + 1);
  return iso->next_ref++;
}

void GiveBackRefId(Isolate* iso, std::uint32_t id) noexcept { iso->free_refs.push_back(id); }

// Where work that is not tied to a context runs: the thread running now, else the heap's first thread.
duk_context* Work(Isolate* iso) { return iso->current != nullptr ? iso->current : iso->main; }

duk_int_t ProtectedRun(Isolate* iso, duk_context* ctx, duk_safe_call_function body, void* udata, duk_idx_t nargs,
                       duk_idx_t nrets) noexcept {
  duk_context* const saved = iso->current;
  iso->current = ctx;
  // Work that native callbacks start runs within the time of the run that called them.
  if (iso->depth == 0) StartRunClock(iso);
  ++iso->depth;
  const duk_int_t rc = duk_safe_call(ctx, body, udata, nargs, nrets);
  --iso->depth;
  iso->current = saved;
  return rc;
}

// Drops the values that a protected run left, on every way out.
struct PopOnExit {
  duk_context* ctx;
  duk_idx_t count;
  ~PopOnExit() { duk_pop_n(ctx, count); }
};

// --- Bodies: plain functions, trivial locals only ----------------------------------------------------------

// Keeps the value on top alive under slot `id` of the reference array.
void PutRef(duk_context* ctx, Isolate* iso, std::uint32_t id) {
  duk_push_heapptr(ctx, iso->refs);
  duk_dup(ctx, -2);
  duk_put_prop_index(ctx, -2, id);
  duk_pop(ctx);
}

struct UnrefOp {
  Isolate* iso;
  const std::uint32_t* ids;
  std::size_t count;
};

duk_ret_t UnrefBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<UnrefOp*>(udata);
  duk_push_heapptr(ctx, op->iso->refs);
  for (std::size_t i = 0; i < op->count; ++i) {
    duk_push_undefined(ctx);
    duk_put_prop_index(ctx, -2, op->ids[i]);
  }
  duk_pop(ctx);
  return 0;
}

// Releases reference slots and gives them back; slots that could not be cleared stay taken.
void Unref(Isolate* iso, const std::uint32_t* ids, std::size_t count) noexcept {
  UnrefOp op{iso, ids, count};
  if (ProtectedRun(iso, Work(iso), UnrefBody, &op, 0, 0) == DUK_EXEC_SUCCESS) {
    for (std::size_t i = 0; i < count; ++i) GiveBackRefId(iso, ids[i]);
  }
}

// Turns the value on top into text as String(v) does.
void ToText(duk_context* ctx, Isolate* iso) {
  if (duk_is_symbol(ctx, -1)) {
    duk_push_heapptr(ctx, iso->string_fn);
    duk_insert(ctx, -2);
    duk_call(ctx, 1);
  } else {
    duk_to_string(ctx, -1);
  }
}

struct InitOp {
  void* refs;
  void* string_fn;
};

duk_ret_t InitBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<InitOp*>(udata);
  duk_push_heap_stash(ctx);
  duk_push_array(ctx);
  op->refs = duk_get_heapptr(ctx, -1);
  duk_put_prop_string(ctx, -2, "ondrix.refs");
  duk_get_global_string(ctx, "String");
  op->string_fn = duk_get_heapptr(ctx, -1);
  duk_put_prop_string(ctx, -2, "ondrix.String");
  duk_pop(ctx);
  return 0;
}

struct NewContextOp {
  Isolate* iso;
  std::uint32_t ids[kCtxRefs];
  duk_context* thr;
  void* ptrs[kCtxRefs];
};

void KeepTop(duk_context* ctx, NewContextOp* op, int which) {
  op->ptrs[which] = duk_get_heapptr(ctx, -1);
  PutRef(ctx, op->iso, op->ids[which]);
}

duk_ret_t NewContextBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewContextOp*>(udata);
  duk_push_thread_new_globalenv(ctx);
  op->thr = duk_get_context(ctx, -1);
  KeepTop(ctx, op, kCtxThread);
  duk_push_global_object(op->thr);
  duk_xmove_top(ctx, op->thr, 1);
  KeepTop(ctx, op, kCtxGlobal);
  duk_get_prop_string(ctx, -1, "Object");
  duk_get_prop_string(ctx, -1, "prototype");
  KeepTop(ctx, op, kCtxObjectProto);
  duk_pop_2(ctx);
  duk_get_prop_string(ctx, -1, "Function");
  duk_get_prop_string(ctx, -1, "prototype");
  KeepTop(ctx, op, kCtxFunctionProto);
  duk_pop_n(ctx, 4);
  return 0;
}

struct EvalOp {
  Isolate* iso;
  const char* source;
  std::size_t length;
  const char* argument;  // null: the completion value itself is the result
  std::size_t argument_length;
};

duk_ret_t EvalBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<EvalOp*>(udata);
  duk_compile_lstring(ctx, 0, op->source, op->length);
  duk_call(ctx, 0);
  if (op->argument != nullptr) {
    duk_push_lstring(ctx, op->argument, op->argument_length);
    duk_call(ctx, 1);
  }
  ToText(ctx, op->iso);
  return 1;
}

// Bodies that make an object and keep it under a prepared reference slot.
struct MakeOp {
  Isolate* iso;
  std::uint32_t id;
  void* ptr;  // out: null when there was no object to keep
};

// Keeps the object on top, if it is one, and drops it from the stack.
duk_ret_t FinishMake(duk_context* ctx, MakeOp* op) {
  if (duk_is_object(ctx, -1)) {
    op->ptr = duk_get_heapptr(ctx, -1);
    PutRef(ctx, op->iso, op->id);
  }
  duk_pop(ctx);
  return 0;
}

struct PushPtrOp : MakeOp {
  void* source;
};

duk_ret_t PushPtrBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<PushPtrOp*>(udata);
  duk_push_heapptr(ctx, op->source);
  return FinishMake(ctx, op);
}

duk_ret_t Trampoline(duk_context* ctx);

// Pushes a native function; its prototype is the realm's Function.prototype when one is given.
void PushNative(duk_context* ctx, const NativeBinding* binding, void* function_proto, const char* name,
                std::size_t name_length) {
  duk_push_c_function(ctx, Trampoline, DUK_VARARGS);
  if (function_proto != nullptr) {
    duk_push_heapptr(ctx, function_proto);
    duk_set_prototype(ctx, -2);
  }
  void* buffer = duk_push_fixed_buffer(ctx, sizeof(NativeBinding));
  std::memcpy(buffer, binding, sizeof(NativeBinding));
  duk_put_prop_string(ctx, -2, kBindingKey);
  duk_push_string(ctx, "name");
  duk_push_lstring(ctx, name, name_length);
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE | DUK_DEFPROP_SET_CONFIGURABLE);
}

struct NewMethodOp : MakeOp {
  NativeBinding binding;
  void* function_proto;
  const char* name;
  std::size_t name_length;
};

duk_ret_t NewMethodBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewMethodOp*>(udata);
  PushNative(ctx, &op->binding, op->function_proto, op->name, op->name_length);
  return FinishMake(ctx, op);
}

struct NewObjectOp : MakeOp {
  const TemplateHandle* templ;
  void* object_proto;
  void* field0;
};

duk_ret_t NewObjectBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewObjectOp*>(udata);
  duk_push_object(ctx);
  if (op->object_proto != nullptr) {
    duk_push_heapptr(ctx, op->object_proto);
    duk_set_prototype(ctx, -2);
  }
  const std::int32_t count = op->templ->field_count;
  if (count > 0) {
    auto* fields = static_cast<unsigned char*>(
        duk_push_fixed_buffer(ctx, static_cast<duk_size_t>(count) * sizeof(void*)));
    std::memset(fields, 0, static_cast<std::size_t>(count) * sizeof(void*));
    std::memcpy(fields, &op->field0, sizeof(void*));
    duk_put_prop_string(ctx, -2, kFieldsKey);
  }
  const Method* methods = op->templ->methods.data();
  const std::size_t method_count = op->templ->methods.size();
  for (std::size_t i = 0; i < method_count; ++i) {
    duk_push_heapptr(ctx, methods[i].function);
    duk_put_prop_lstring(ctx, -2, methods[i].name.data(), methods[i].name.size());
  }
  return FinishMake(ctx, op);
}

struct ThisOp : MakeOp {};

duk_ret_t ThisBody(duk_context* ctx, void* udata) {
  duk_push_this(ctx);
  return FinishMake(ctx, static_cast<ThisOp*>(udata));
}

struct FieldsOp {
  void* object;
  unsigned char* fields;  // out
  std::size_t count;      // out
};

duk_ret_t FieldsBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<FieldsOp*>(udata);
  duk_push_heapptr(ctx, op->object);
  duk_get_prop_string(ctx, -1, kFieldsKey);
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
  duk_push_heapptr(ctx, op->target);
  duk_push_heapptr(ctx, op->value);
  duk_put_prop_lstring(ctx, -2, op->name, op->name_length);
  duk_pop(ctx);
  return 0;
}

struct RegisterOp {
  NativeBinding binding;
  void* global;
  void* function_proto;
  const char* name;
  std::size_t name_length;
};

duk_ret_t RegisterBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<RegisterOp*>(udata);
  duk_push_heapptr(ctx, op->global);
  PushNative(ctx, &op->binding, op->function_proto, op->name, op->name_length);
  duk_put_prop_lstring(ctx, -2, op->name, op->name_length);
  duk_pop(ctx);
  return 0;
}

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

duk_ret_t ReadBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<ReadOp*>(udata);
  if (op->object != nullptr) {
    duk_push_heapptr(ctx, op->object);
    duk_get_prop_lstring(ctx, -1, op->name, op->name_length);
    duk_remove(ctx, -2);
    if (duk_is_undefined(ctx, -1)) return op->want == Want::Text ? 1 : 0;
  } else {
    duk_dup(ctx, op->index);
  }
  switch (op->want) {
    case Want::Int32:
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

struct PushValueOp {
  Want want;
  double number;
  const char* text;
  std::size_t length;
};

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
  duk_push_error_object(ctx, op->code, "%s", "");
  duk_push_lstring(ctx, op->message, op->length);
  duk_put_prop_string(ctx, -2, "message");
  return 1;
}

// --- Helpers on the C++ side ---------------------------------------------------------------------------------

// Runs a MakeOp body and wraps the object it kept in a new handle; null when there was none.
V8Object MakeHandle(Isolate* iso, duk_context* ctx, duk_safe_call_function body, MakeOp* op) {
  auto handle = std::make_unique<ObjectHandle>();
  op->iso = iso;
  op->id = TakeRefId(iso);
  op->ptr = nullptr;
  if (ProtectedRun(iso, ctx, body, op, 0, 0) != DUK_EXEC_SUCCESS || op->ptr == nullptr) {
    GiveBackRefId(iso, op->id);
    return nullptr;
  }
  handle->magic = kObjectMagic;
  handle->ptr = op->ptr;
  handle->ref = op->id;
  Link(iso, handle.get());
  return handle.release();
}

// A string handle of the text on top of ctx (the caller pops it).
V8String StringOfTop(duk_context* ctx) {
  duk_size_t length = 0;
  const char* bytes = duk_get_lstring(ctx, -1, &length);
  if (bytes == nullptr) return nullptr;
  auto handle = std::make_unique<StringHandle>();
  TextFromInternal(bytes, length, handle->text);
  ++g_live;
  return handle.release();
}

// Releases what a destroyed context kept, unless its thread is still running script.
void ReleaseContextRefs(Isolate* iso, duk_context* thr, const std::uint32_t* refs) {
  if (std::find(iso->busy.begin(), iso->busy.end(), thr) != iso->busy.end()) {
    DeferredContext later;
    later.thr = thr;
    std::copy(refs, refs + kCtxRefs, later.refs);
    iso->deferred.push_back(later);
    return;
  }
  Unref(iso, refs, kCtxRefs);
}

void ReleaseIdleDeferred(Isolate* iso) {
  for (std::size_t i = 0; i < iso->deferred.size();) {
    const DeferredContext d = iso->deferred[i];
    if (std::find(iso->busy.begin(), iso->busy.end(), d.thr) != iso->busy.end()) {
      ++i;
      continue;
    }
    iso->deferred.erase(iso->deferred.begin() + static_cast<std::ptrdiff_t>(i));
    Unref(iso, d.refs, kCtxRefs);
  }
}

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
  ErrorOp op{ErrorCode(kind), message.data(), message.size()};
  ProtectedRun(info->iso, info->ctx, ErrorBody, &op, 0, 1);
  // Should even making the error fail, what the failure left is thrown instead.
  duk_replace(info->ctx, info->error_slot);
  info->has_error = true;
}

void SetResult(CallInfo* info, PushValueOp& op) {
  if (ProtectedRun(info->iso, info->ctx, PushValueBody, &op, 0, 1) == DUK_EXEC_SUCCESS) {
    duk_replace(info->ctx, info->result_slot);
    info->has_result = true;
  } else {
    duk_pop(info->ctx);
  }
}

std::int64_t ToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

// Reads a property of an object handle; text reads leave their string on the stack of the returned context.
bool ReadProperty(ObjectHandle* h, const V8Char* name, ReadOp& op, duk_context*& ctx) {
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

bool ReadNumber(V8Object object, const V8Char* name, Want want, ReadOp& op) {
  ObjectHandle* h = AsObject(object);
  if (h == nullptr) return false;
  op.want = want;
  duk_context* ctx = nullptr;
  return ReadProperty(h, name, op, ctx) && op.present;
}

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

// Runs source as a program in the context and gives String() of its completion value, or, with an argument,
// of what calling the completion value with the argument's text returns. The argument's units are converted
// straight from the caller's memory, in one pass.
V8String Evaluate(V8Isolate isolate, V8Context context, const V8Char* source, const V8Char* argument,
                  std::int32_t argument_length) {
  t_eval_out_of_memory = false;
  t_eval_timed_out = false;
  try {
    Isolate* iso = nullptr;
    ContextHandle* c = nullptr;
    if (source == nullptr || !Resolve(isolate, context, iso, c) || c == nullptr) return nullptr;
    duk_context* const thr = c->thr;
    // A context whose script is suspended below other running script cannot take more.
    if (thr != iso->current && std::find(iso->busy.begin(), iso->busy.end(), thr) != iso->busy.end()) {
      return nullptr;
    }
    const std::string program = Cesu8FromText(source);
    EvalOp op{iso, program.data(), program.size(), nullptr, 0};
    std::unique_ptr<char[]> argument_bytes;
    if (argument != nullptr) {
      const auto units = static_cast<std::size_t>(argument_length);
      if (units > SIZE_MAX / kMaxCesu8BytesPerUnit) throw std::bad_alloc();
      argument_bytes.reset(new char[units * kMaxCesu8BytesPerUnit + 1]);
      op.argument = argument_bytes.get();
      op.argument_length = WriteCesu8(argument, units, argument_bytes.get());
    }
    iso->busy.push_back(thr);
    const std::uint32_t failures = iso->alloc_failures;
    const duk_int_t rc = ProtectedRun(iso, thr, EvalBody, &op, 0, 1);
    iso->busy.pop_back();
    // A run that overran gives no result, whatever it left.
    const bool stopped = iso->timed_out;
    V8String result = nullptr;
    {
      PopOnExit pop{thr, 1};
      if (rc == DUK_EXEC_SUCCESS && !stopped) result = StringOfTop(thr);
    }
    t_eval_timed_out = stopped;
    t_eval_out_of_memory = result == nullptr && !stopped && iso->alloc_failures != failures;
    if (!iso->deferred.empty()) ReleaseIdleDeferred(iso);
    return result;
  } catch (const std::bad_alloc&) {
    t_eval_out_of_memory = true;
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// --- The trampoline ------------------------------------------------------------------------------------------

namespace {

// Runs the native callback, which may be C++ and may throw: this frame returns normally in every case, so
// that the trampoline alone throws into the script.
void RunCallback(CallInfo* info, const NativeBinding& binding) noexcept {
  Isolate* iso = info->iso;
  duk_context* const saved = iso->current;
  iso->current = info->ctx;
  ++iso->depth;
  info->prev = t_call;
  t_call = info;
  try {
    binding.callback(info);
  } catch (...) {
    try {
      RecordError(info, V8_ERROR, "native callback failed");
    } catch (...) {
    }
  }
  t_call = info->prev;
  --iso->depth;
  iso->current = saved;
}

// Called by Duktape for every native function and method. Only trivial locals live here, because the error
// of a failed callback leaves this frame by longjmp.
duk_ret_t Trampoline(duk_context* ctx) {
  CallInfo info;
  info.nargs = duk_get_top(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kBindingKey);
  duk_size_t size = 0;
  const void* buffer = duk_get_buffer(ctx, -1, &size);
  if (buffer == nullptr || size != sizeof(NativeBinding)) return DUK_RET_TYPE_ERROR;
  NativeBinding binding;
  std::memcpy(&binding, buffer, sizeof binding);
  duk_pop_2(ctx);
  duk_push_undefined(ctx);
  duk_push_undefined(ctx);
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
  if (info.has_error) {
    duk_dup(ctx, info.error_slot);
    (void)duk_throw(ctx);
  }
  if (info.has_result) {
    duk_dup(ctx, info.result_slot);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace ondrix

using namespace ondrix;

// --- Isolates and contexts -----------------------------------------------------------------------------------

extern "C" {

void v8_init(void) {}

V8Isolate v8_new_isolate(void) {
  try {
    auto iso = std::make_unique<Isolate>();
    iso->free_refs.reserve(64);
    iso->busy.reserve(4);
    iso->main = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, iso.get(), Fatal);
    if (iso->main == nullptr) return nullptr;
    InitOp op{};
    if (duk_safe_call(iso->main, InitBody, &op, 0, 0) != DUK_EXEC_SUCCESS) {
      duk_destroy_heap(iso->main);
      return nullptr;
    }
    iso->refs = op.refs;
    iso->string_fn = op.string_fn;
    ++g_live;
    return iso.release();
  } catch (...) {
    return nullptr;
  }
}

void v8_enter_isolate(V8Isolate isolate) {
  try {
    if (Isolate* iso = AsIsolate(isolate); iso != nullptr && !t_entries_gone) t_entries.push_back({false, iso});
  } catch (...) {
  }
}

void v8_leave_isolate(V8Isolate isolate) {
  try {
    Leave(false, isolate);
  } catch (...) {
  }
}

void v8_destroy_isolate(V8Isolate isolate) {
  try {
    Isolate* iso = AsIsolate(isolate);
    if (iso == nullptr || iso->depth > 0) return;
    if (!t_entries_gone) {
      t_entries.erase(std::remove_if(t_entries.begin(), t_entries.end(),
                                     [&](const Entry& e) {
                                       if (!e.is_context) return e.handle == iso;
                                       return static_cast<ContextHandle*>(e.handle)->iso == iso;
                                     }),
                      t_entries.end());
    }
    // Handles still open become inert: their operations fail and destroying them only frees them.
    for (Handle* h = iso->handles.next; h != &iso->handles;) {
      Handle* next = h->next;
      h->iso = nullptr;
      h->prev = h->next = nullptr;
      h = next;
    }
    iso->handles.prev = iso->handles.next = &iso->handles;
    iso->dying = true;
    duk_destroy_heap(iso->main);
    iso->magic = 0;
    delete iso;
    --g_live;
  } catch (...) {
  }
}

V8Context v8_new_context(V8Isolate isolate) {
  try {
    Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
    if (iso == nullptr) return nullptr;
    auto handle = std::make_unique<ContextHandle>();
    NewContextOp op{};
    op.iso = iso;
    for (auto& id : op.ids) id = TakeRefId(iso);
    if (ProtectedRun(iso, Work(iso), NewContextBody, &op, 0, 0) != DUK_EXEC_SUCCESS) {
      Unref(iso, op.ids, kCtxRefs);
      return nullptr;
    }
    handle->magic = kContextMagic;
    handle->thr = op.thr;
    std::copy(op.ptrs, op.ptrs + kCtxRefs, handle->ptrs);
    std::copy(op.ids, op.ids + kCtxRefs, handle->refs);
    Link(iso, handle.get());
    return handle.release();
  } catch (...) {
    return nullptr;
  }
}

void v8_enter_context(V8Context context) {
  try {
    if (ContextHandle* c = AsContext(context); c != nullptr && !t_entries_gone) t_entries.push_back({true, c});
  } catch (...) {
  }
}

void v8_leave_context(V8Context context) {
  try {
    Leave(true, context);
  } catch (...) {
  }
}

void v8_destroy_context(V8Context context) {
  try {
    auto* c = static_cast<ContextHandle*>(context);
    if (c == nullptr || c->magic != kContextMagic) return;
    RemoveEntries(true, c);
    if (c->iso != nullptr && !c->iso->dying) ReleaseContextRefs(c->iso, c->thr, c->refs);
    Unlink(c);
    delete c;
  } catch (...) {
  }
}

V8Object v8_global_object(V8Context context) {
  try {
    ContextHandle* c = AsContext(context);
    if (c == nullptr) return nullptr;
    PushPtrOp op{};
    op.source = c->ptrs[kCtxGlobal];
    return MakeHandle(c->iso, Work(c->iso), PushPtrBody, &op);
  } catch (...) {
    return nullptr;
  }
}

// --- Running script ------------------------------------------------------------------------------------------

V8String v8_eval_asstr(V8Isolate isolate, V8Context context, const V8Char* source) {
  return Evaluate(isolate, context, source, nullptr, 0);
}

V8String ondrix_eval_call_asstr(V8Isolate isolate, V8Context context, const V8Char* source, const V8Char* argument,
                                int32_t argument_length) {
  if (argument_length < 0 || (argument == nullptr && argument_length != 0)) {
    t_eval_out_of_memory = false;
    t_eval_timed_out = false;
    return nullptr;
  }
  return Evaluate(isolate, context, source, argument != nullptr ? argument : u"", argument_length);
}

int32_t ondrix_eval_out_of_memory(void) { return t_eval_out_of_memory ? 1 : 0; }

int32_t ondrix_eval_timed_out(void) { return t_eval_timed_out ? 1 : 0; }

int32_t ondrix_set_time_limit(V8Isolate isolate, int32_t milliseconds) {
  Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
  if (iso == nullptr) return 0;
  iso->time_limit_ms = milliseconds > 0 ? milliseconds : 0;
  return 1;
}

// --- Strings -----------------------------------------------------------------------------------------------------

const V8Char* v8_strinfo(V8String string, int32_t* length) {
  auto* s = static_cast<StringHandle*>(string);
  if (s == nullptr || s->magic != kStringMagic) {
    if (length != nullptr) *length = 0;
    return nullptr;
  }
  if (length != nullptr) *length = static_cast<int32_t>(s->text.size());
  return s->text.c_str();
}

void v8_destroy_string(V8String string) {
  auto* s = static_cast<StringHandle*>(string);
  if (s == nullptr || s->magic != kStringMagic) return;
  s->magic = 0;
  delete s;
  --g_live;
}

// --- Templates and objects -----------------------------------------------------------------------------------

V8ObjectTemplate v8_new_object_template(V8Isolate isolate, int32_t internal_field_count) {
  try {
    Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
    if (iso == nullptr) return nullptr;
    auto t = std::make_unique<TemplateHandle>();
    t->magic = kTemplateMagic;
    t->field_count = internal_field_count > 0 ? internal_field_count : 0;
    Link(iso, t.get());
    return t.release();
  } catch (...) {
    return nullptr;
  }
}

void v8_destroy_object_template(V8ObjectTemplate templ) {
  try {
    auto* t = static_cast<TemplateHandle*>(templ);
    if (t == nullptr || t->magic != kTemplateMagic) return;
    if (t->iso != nullptr && !t->iso->dying) {
      for (const Method& m : t->methods) Unref(t->iso, &m.ref, 1);
    }
    Unlink(t);
    delete t;
  } catch (...) {
  }
}

int32_t v8_object_template_add_method(V8Isolate isolate, V8Context context, V8ObjectTemplate templ,
                                      const char* name, V8FunctionCallback callback, void* data) {
  try {
    TemplateHandle* t = AsTemplate(templ);
    ContextHandle* c = nullptr;
    if (t == nullptr || name == nullptr || callback == nullptr || !ResolveForTemplate(isolate, context, t, c)) {
      return 0;
    }
    Method method;
    method.name = Cesu8FromAnsi(name);
    t->methods.reserve(t->methods.size() + 1);
    NewMethodOp op{};
    op.binding = NativeBinding{t->iso, callback, data};
    op.function_proto = c != nullptr ? c->ptrs[kCtxFunctionProto] : nullptr;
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
    t->methods.push_back(std::move(method));
    return 1;
  } catch (...) {
    return 0;
  }
}

V8Object v8_new_object(V8Isolate isolate, V8Context context, V8ObjectTemplate templ, void* internal_field_0) {
  try {
    TemplateHandle* t = AsTemplate(templ);
    ContextHandle* c = nullptr;
    if (t == nullptr || !ResolveForTemplate(isolate, context, t, c)) return nullptr;
    NewObjectOp op{};
    op.templ = t;
    op.object_proto = c != nullptr ? c->ptrs[kCtxObjectProto] : nullptr;
    op.field0 = internal_field_0;
    return MakeHandle(t->iso, Work(t->iso), NewObjectBody, &op);
  } catch (...) {
    return nullptr;
  }
}

void v8_destroy_object(V8Object object) {
  try {
    auto* h = static_cast<ObjectHandle*>(object);
    if (h == nullptr || h->magic != kObjectMagic) return;
    if (h->iso != nullptr && !h->iso->dying) Unref(h->iso, &h->ref, 1);
    Unlink(h);
    delete h;
  } catch (...) {
  }
}

}  // extern "C"

namespace {

bool Fields(ObjectHandle* h, FieldsOp& op) {
  op.object = h->ptr;
  op.fields = nullptr;
  op.count = 0;
  return ProtectedRun(h->iso, Work(h->iso), FieldsBody, &op, 0, 0) == DUK_EXEC_SUCCESS;
}

}  // namespace

extern "C" {

int32_t v8_object_internal_field_count(V8Object object) {
  try {
    ObjectHandle* h = AsObject(object);
    FieldsOp op{};
    if (h == nullptr || !Fields(h, op)) return 0;
    return static_cast<int32_t>(op.count);
  } catch (...) {
    return 0;
  }
}

void* v8_object_get_internal_field(V8Object object, int32_t index) {
  try {
    ObjectHandle* h = AsObject(object);
    FieldsOp op{};
    if (h == nullptr || index < 0 || !Fields(h, op) || static_cast<std::size_t>(index) >= op.count) return nullptr;
    void* value = nullptr;
    std::memcpy(&value, op.fields + static_cast<std::size_t>(index) * sizeof(void*), sizeof(void*));
    return value;
  } catch (...) {
    return nullptr;
  }
}

int32_t v8_object_set_internal_field(V8Object object, int32_t index, void* value) {
  try {
    ObjectHandle* h = AsObject(object);
    FieldsOp op{};
    if (h == nullptr || index < 0 || !Fields(h, op) || static_cast<std::size_t>(index) >= op.count) return 0;
    std::memcpy(op.fields + static_cast<std::size_t>(index) * sizeof(void*), &value, sizeof(void*));
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t v8_set_object(V8Isolate isolate, V8Context context, const V8Char* name, V8Object target, V8Object value) {
  try {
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
  } catch (...) {
    return 0;
  }
}

int32_t v8_object_get_int32_field(V8Object object, const V8Char* name, int32_t fallback) {
  try {
    ReadOp op{};
    return ReadNumber(object, name, Want::Int32, op) ? op.i32 : fallback;
  } catch (...) {
    return fallback;
  }
}

uint32_t v8_object_get_uint32_field(V8Object object, const V8Char* name, uint32_t fallback) {
  try {
    ReadOp op{};
    return ReadNumber(object, name, Want::Uint32, op) ? op.u32 : fallback;
  } catch (...) {
    return fallback;
  }
}

int32_t v8_object_get_int64_field(V8Object object, const V8Char* name, int64_t* value) {
  try {
    ReadOp op{};
    if (value == nullptr || !ReadNumber(object, name, Want::Number, op)) return 0;
    *value = ToInt64(op.number);
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t v8_object_get_float_field(V8Object object, const V8Char* name, double* value) {
  try {
    ReadOp op{};
    if (value == nullptr || !ReadNumber(object, name, Want::Number, op)) return 0;
    *value = op.number;
    return 1;
  } catch (...) {
    return 0;
  }
}

V8String v8_object_get_string_field(V8Object object, const V8Char* name) {
  try {
    ObjectHandle* h = AsObject(object);
    if (h == nullptr || name == nullptr) return nullptr;
    ReadOp op{};
    op.want = Want::Text;
    duk_context* ctx = nullptr;
    const bool ok = ReadProperty(h, name, op, ctx);
    PopOnExit pop{ctx, 1};
    return ok && op.present ? StringOfTop(ctx) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// --- Native functions ----------------------------------------------------------------------------------------

int32_t v8_register_native_function(V8Isolate isolate, V8Context context, const char* name,
                                    V8FunctionCallback callback, void* data) {
  try {
    Isolate* iso = nullptr;
    ContextHandle* c = nullptr;
    if (name == nullptr || callback == nullptr || !Resolve(isolate, context, iso, c) || c == nullptr) return 0;
    const std::string key = Cesu8FromAnsi(name);
    RegisterOp op{NativeBinding{iso, callback, data}, c->ptrs[kCtxGlobal], c->ptrs[kCtxFunctionProto],
                  key.data(), key.size()};
    return ProtectedRun(iso, Work(iso), RegisterBody, &op, 0, 0) == DUK_EXEC_SUCCESS ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void* v8_FunctionCallbackInfo_data(V8FunctionCallbackInfo info) {
  CallInfo* call = AsCall(info);
  return call != nullptr ? call->data : nullptr;
}

V8Object v8_FunctionCallbackInfo_this(V8FunctionCallbackInfo info) {
  try {
    CallInfo* call = AsCall(info);
    if (call == nullptr) return nullptr;
    ThisOp op{};
    return MakeHandle(call->iso, call->ctx, ThisBody, &op);
  } catch (...) {
    return nullptr;
  }
}

int32_t v8_FunctionCallbackInfo_arg_count(V8FunctionCallbackInfo info) {
  CallInfo* call = AsCall(info);
  return call != nullptr ? static_cast<int32_t>(call->nargs) : 0;
}

V8String v8_FunctionCallbackInfo_arg_as_str(V8FunctionCallbackInfo info, int32_t index) {
  try {
    CallInfo* call = AsCall(info);
    if (call == nullptr || index < 0 || index >= call->nargs) return nullptr;
    ReadOp op{};
    op.iso = call->iso;
    op.index = index;
    op.want = Want::Text;
    const duk_int_t rc = ProtectedRun(call->iso, call->ctx, ReadBody, &op, 0, 1);
    PopOnExit pop{call->ctx, 1};
    if (rc == DUK_EXEC_SUCCESS) return StringOfTop(call->ctx);
    auto empty = std::make_unique<StringHandle>();
    ++g_live;
    return empty.release();
  } catch (...) {
    return nullptr;
  }
}

int32_t v8_FunctionCallbackInfo_arg_as_int32(V8FunctionCallbackInfo info, int32_t index, int32_t* value) {
  try {
    ReadOp op{};
    if (value == nullptr || !ReadArgument(info, index, Want::Int32, op)) return 0;
    *value = op.i32;
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t v8_FunctionCallbackInfo_arg_as_int64(V8FunctionCallbackInfo info, int32_t index, int64_t* value) {
  try {
    ReadOp op{};
    if (value == nullptr || !ReadArgument(info, index, Want::Number, op)) return 0;
    *value = ToInt64(op.number);
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t v8_FunctionCallbackInfo_arg_as_float(V8FunctionCallbackInfo info, int32_t index, double* value) {
  try {
    ReadOp op{};
    if (value == nullptr || !ReadArgument(info, index, Want::Number, op)) return 0;
    *value = op.number;
    return 1;
  } catch (...) {
    return 0;
  }
}

void v8_FunctionCallbackInfo_return_int32(V8FunctionCallbackInfo info, int32_t value) {
  try {
    if (CallInfo* call = AsCall(info)) {
      PushValueOp op{Want::Number, static_cast<double>(value), nullptr, 0};
      SetResult(call, op);
    }
  } catch (...) {
  }
}

void v8_FunctionCallbackInfo_return_float(V8FunctionCallbackInfo info, double value) {
  try {
    if (CallInfo* call = AsCall(info)) {
      PushValueOp op{Want::Number, value, nullptr, 0};
      SetResult(call, op);
    }
  } catch (...) {
  }
}

void v8_FunctionCallbackInfo_return_string(V8FunctionCallbackInfo info, const V8Char* value) {
  try {
    if (CallInfo* call = AsCall(info)) {
      const std::string text = Cesu8FromText(value);
      PushValueOp op{Want::Text, 0, text.data(), text.size()};
      SetResult(call, op);
    }
  } catch (...) {
  }
}

void v8_throw_exception(int32_t kind, const V8Char* message) {
  try {
    if (t_call != nullptr) RecordError(t_call, kind, Cesu8FromText(message));
  } catch (...) {
  }
}

// --- For tests -------------------------------------------------------------------------------------------------

int32_t ondrix_debug_live_handles(void) { return g_live.load(); }

void ondrix_debug_entered(V8Isolate* isolate, V8Context* context) {
  if (isolate != nullptr) *isolate = EnteredIsolate();
  if (context != nullptr) *context = EnteredContext();
}

}  // extern "C"
