// Handles and state: entries, handle checks, the handle list and protected runs.
#include "ondrix/state.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "ondrix/time_limit.h"

namespace ondrix {
namespace {

// Count of linked handles over all isolates. It is atomic because every thread shares it.
std::atomic<std::int32_t> g_live{0};

// handle is an Isolate* when is_context is false, else a ContextHandle*.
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
// This thread's innermost running native callback; outer ones follow through prev.
thread_local CallInfo* t_call = nullptr;

// A handle whose magic was cleared by Unlink, or whose isolate is null or dying, reads as null.
template <class T>
T* AsLive(void* p, std::uint32_t magic) {
  auto* h = static_cast<T*>(p);
  if (h == nullptr || h->magic != magic || h->iso == nullptr || h->iso->dying) return nullptr;
  return h;
}

// A null context means the innermost entered one, which may itself be null and still succeeds. A
// non-null context that is not live fails.
bool ResolveContext(V8Context context, ContextHandle*& ctx) {
  if (context != nullptr) {
    ctx = AsContext(context);
    return ctx != nullptr;
  }
  ctx = EnteredContext();
  return true;
}

}  // namespace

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

// p is accepted only when it is in this thread's chain of running callbacks, and only while its
// thread is the isolate's current one. An outer callback under a nested run on another thread is
// refused.
CallInfo* AsCall(void* p) {
  for (CallInfo* c = t_call; c != nullptr; c = c->prev) {
    if (c == p) return c->iso->current == c->ctx ? c : nullptr;
  }
  return nullptr;
}

void Enter(bool is_context, void* handle) {
  if (!t_entries_gone) t_entries.push_back({is_context, handle});
}

// Pops only when the innermost entry matches; any other leave changes nothing.
void Leave(bool is_context, void* handle) {
  if (t_entries_gone) return;
  if (!t_entries.empty() && t_entries.back().is_context == is_context && t_entries.back().handle == handle) {
    t_entries.pop_back();
  }
}

// Removes every entry of this handle, at any depth, not just the innermost.
void RemoveEntries(bool is_context, void* handle) {
  if (t_entries_gone) return;
  t_entries.erase(std::remove_if(t_entries.begin(), t_entries.end(),
                                 [&](const Entry& e) { return e.is_context == is_context && e.handle == handle; }),
                  t_entries.end());
}

// Context entries are matched through their handle's isolate, so each ContextHandle must still be
// readable here.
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

// A null isolate means the innermost entered one. A context, given or entered, must belong to that
// isolate; no context at all is accepted.
bool Resolve(V8Isolate isolate, V8Context context, Isolate*& iso, ContextHandle*& ctx) {
  iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
  if (iso == nullptr || !ResolveContext(context, ctx)) return false;
  return ctx == nullptr || ctx->iso == iso;
}

// Unlike Resolve, a null isolate is not replaced by the entered one; a given isolate must be the
// template's own.
bool ResolveForTemplate(V8Isolate isolate, V8Context context, TemplateHandle* t, ContextHandle*& ctx) {
  if (isolate != nullptr && AsIsolate(isolate) != t->iso) return false;
  if (!ResolveContext(context, ctx)) return false;
  return ctx == nullptr || ctx->iso == t->iso;
}

CallInfo* CurrentCall() { return t_call; }
void SetCurrentCall(CallInfo* call) { t_call = call; }

// Inserted just before the sentinel, so the list runs in order of creation.
void Link(Isolate* iso, Handle* h) {
  h->iso = iso;
  h->prev = iso->handles.prev;
  h->next = &iso->handles;
  iso->handles.prev->next = h;
  iso->handles.prev = h;
  CountHandleMade();
}

// A handle with null prev is not in a list, so only its fields are reset. Clearing magic makes the
// As functions reject it from now on.
void Unlink(Handle* h) {
  if (h->prev != nullptr) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
  }
  h->prev = h->next = nullptr;
  h->magic = 0;
  CountHandleGone();
}

duk_context* Work(Isolate* iso) { return iso->current != nullptr ? iso->current : iso->main; }

// The previous current thread is restored afterwards, so a nested run hands work back to the outer
// thread. Only the outermost run (depth 0) starts the clock.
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

}  // namespace ondrix
