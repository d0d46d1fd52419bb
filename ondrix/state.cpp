#include "ondrix/state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ondrix/bodies.h"
#include "ondrix/text.h"
#include "ondrix/time_limit.h"

namespace ondrix {
namespace {

std::atomic<std::int32_t> g_live{0};

struct Entry {
  bool is_context;
  void* handle;
};

// This thread's entered isolates and contexts, innermost last. At process exit the thread's thread_local
// objects are destroyed before the static ones, and a plug-in may well release its engine from a static
// destructor: from then on the thread counts as having nothing entered, and leaving or destroying does not
// touch the list that is gone.
thread_local bool t_entries_gone = false;
struct EntryList : std::vector<Entry> {
  ~EntryList() { t_entries_gone = true; }
};
thread_local EntryList t_entries;
thread_local CallInfo* t_call = nullptr;
thread_local bool t_eval_out_of_memory = false;
thread_local bool t_eval_timed_out = false;

template <class T>
T* AsLive(void* p, std::uint32_t magic) {
  auto* h = static_cast<T*>(p);
  if (h == nullptr || h->magic != magic || h->iso == nullptr || h->iso->dying) return nullptr;
  return h;
}

bool ResolveContext(V8Context context, ContextHandle*& ctx) {
  if (context != nullptr) {
    ctx = AsContext(context);
    return ctx != nullptr;
  }
  ctx = EnteredContext();
  return true;
}

bool IsBusy(const Isolate* iso, duk_context* thr) {
  return std::find(iso->busy.begin(), iso->busy.end(), thr) != iso->busy.end();
}

}  // namespace

// Duktape's memory, counted where the system refuses it: an evaluation that fails after such a refusal failed
// for lack of memory, not because of its program.
void* HeapAlloc(void* udata, duk_size_t size) {
  void* p = static_cast<Isolate*>(udata)->blocks.Allocate(size);
  if (p == nullptr && size != 0) ++static_cast<Isolate*>(udata)->alloc_failures;
  return p;
}

void* HeapRealloc(void* udata, void* ptr, duk_size_t size) {
  void* p = static_cast<Isolate*>(udata)->blocks.Reallocate(ptr, size);
  if (p == nullptr && size != 0) ++static_cast<Isolate*>(udata)->alloc_failures;
  return p;
}

void HeapFree(void* udata, void* ptr) { static_cast<Isolate*>(udata)->blocks.Free(ptr); }

void Fatal(void*, const char* msg) {
  std::fprintf(stderr, "ondrix: fatal script engine error: %s\n", msg != nullptr ? msg : "");
  std::abort();
}

void CountHandleMade() { ++g_live; }
void CountHandleGone() { --g_live; }
std::int32_t LiveHandles() { return g_live.load(); }

Isolate* AsIsolate(void* p) {
  auto* iso = static_cast<Isolate*>(p);
  return iso != nullptr && iso->magic == kIsolateMagic && !iso->dying ? iso : nullptr;
}

ContextHandle* AsContext(void* p) { return AsLive<ContextHandle>(p, kContextMagic); }
TemplateHandle* AsTemplate(void* p) { return AsLive<TemplateHandle>(p, kTemplateMagic); }
ObjectHandle* AsObject(void* p) { return AsLive<ObjectHandle>(p, kObjectMagic); }

CallInfo* AsCall(void* p) {
  for (CallInfo* c = t_call; c != nullptr; c = c->prev) {
    if (c == p) return c->iso->current == c->ctx ? c : nullptr;
  }
  return nullptr;
}

void Enter(bool is_context, void* handle) {
  if (!t_entries_gone) t_entries.push_back({is_context, handle});
}

void Leave(bool is_context, void* handle) {
  if (t_entries_gone) return;
  if (!t_entries.empty() && t_entries.back().is_context == is_context && t_entries.back().handle == handle) {
    t_entries.pop_back();
  }
}

void RemoveEntries(bool is_context, void* handle) {
  if (t_entries_gone) return;
  t_entries.erase(std::remove_if(t_entries.begin(), t_entries.end(),
                                 [&](const Entry& e) { return e.is_context == is_context && e.handle == handle; }),
                  t_entries.end());
}

void RemoveIsolateEntries(Isolate* iso) {
  if (t_entries_gone) return;
  t_entries.erase(std::remove_if(t_entries.begin(), t_entries.end(),
                                 [&](const Entry& e) {
                                   if (!e.is_context) return e.handle == iso;
                                   return static_cast<ContextHandle*>(e.handle)->iso == iso;
                                 }),
                  t_entries.end());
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

bool Resolve(V8Isolate isolate, V8Context context, Isolate*& iso, ContextHandle*& ctx) {
  iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
  if (iso == nullptr || !ResolveContext(context, ctx)) return false;
  return ctx == nullptr || ctx->iso == iso;
}

bool ResolveForTemplate(V8Isolate isolate, V8Context context, TemplateHandle* t, ContextHandle*& ctx) {
  if (isolate != nullptr && AsIsolate(isolate) != t->iso) return false;
  if (!ResolveContext(context, ctx)) return false;
  return ctx == nullptr || ctx->iso == t->iso;
}

CallInfo* CurrentCall() { return t_call; }
void SetCurrentCall(CallInfo* call) { t_call = call; }

bool EvalOutOfMemory() { return t_eval_out_of_memory; }
void SetEvalOutOfMemory(bool value) { t_eval_out_of_memory = value; }
bool EvalTimedOut() { return t_eval_timed_out; }
void SetEvalTimedOut(bool value) { t_eval_timed_out = value; }

void Link(Isolate* iso, Handle* h) {
  h->iso = iso;
  h->prev = iso->handles.prev;
  h->next = &iso->handles;
  iso->handles.prev->next = h;
  iso->handles.prev = h;
  CountHandleMade();
}

void Unlink(Handle* h) {
  if (h->prev != nullptr) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
  }
  h->prev = h->next = nullptr;
  h->magic = 0;
  CountHandleGone();
}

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

void Unref(Isolate* iso, const std::uint32_t* ids, std::size_t count) noexcept {
  UnrefOp op{iso, ids, count};
  if (ProtectedRun(iso, Work(iso), UnrefBody, &op, 0, 0) == DUK_EXEC_SUCCESS) {
    for (std::size_t i = 0; i < count; ++i) GiveBackRefId(iso, ids[i]);
  }
}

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

V8String StringOfTop(duk_context* ctx) {
  duk_size_t length = 0;
  const char* bytes = duk_get_lstring(ctx, -1, &length);
  if (bytes == nullptr) return nullptr;
  auto handle = std::make_unique<StringHandle>();
  TextFromInternal(bytes, length, handle->text);
  CountHandleMade();
  return handle.release();
}

V8String EmptyString() {
  auto empty = std::make_unique<StringHandle>();
  CountHandleMade();
  return empty.release();
}

void ReleaseContextRefs(Isolate* iso, duk_context* thr, const std::uint32_t* refs) {
  if (IsBusy(iso, thr)) {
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
    if (IsBusy(iso, d.thr)) {
      ++i;
      continue;
    }
    iso->deferred.erase(iso->deferred.begin() + static_cast<std::ptrdiff_t>(i));
    Unref(iso, d.refs, kCtxRefs);
  }
}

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

}  // namespace ondrix
