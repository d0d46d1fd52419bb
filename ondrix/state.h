// Handles and state: which isolates and contexts this thread has entered, the checks that every handle a
// caller passes goes through, the reference slots that keep script objects alive, and the protected runs
// through which all Duktape work goes (see runtime.h for why).
#pragma once

#include <cstdint>

#include "ondrix/runtime.h"

namespace ondrix {

// Duktape's allocation functions; a refusal is counted on the isolate (see Isolate::alloc_failures).
void* HeapAlloc(void* udata, duk_size_t size);
void* HeapRealloc(void* udata, void* ptr, duk_size_t size);
void HeapFree(void* udata, void* ptr);
[[noreturn]] void Fatal(void* udata, const char* msg);

// --- Live handles, counted for the tests' leak checks.
void CountHandleMade();
void CountHandleGone();
std::int32_t LiveHandles();

// --- Handle checks: null unless the pointer is a live handle of that kind whose isolate is still there.
Isolate* AsIsolate(void* p);
ContextHandle* AsContext(void* p);
TemplateHandle* AsTemplate(void* p);
ObjectHandle* AsObject(void* p);
// The info of a callback that is running now and is the innermost one of its isolate: only its thread may
// be worked on.
CallInfo* AsCall(void* p);

// --- What this thread has entered. At process exit the thread's list may already be gone (a plug-in may
// release its engine from a static destructor); from then on nothing counts as entered.
void Enter(bool is_context, void* handle);
// Entries nest: leaving anything but the innermost entry is refused.
void Leave(bool is_context, void* handle);
void RemoveEntries(bool is_context, void* handle);
// Every entry of the isolate and of its contexts.
void RemoveIsolateEntries(Isolate* iso);
Isolate* EnteredIsolate();
ContextHandle* EnteredContext();

// The isolate and context that an operation works in: given ones, else the entered ones. A context of
// another isolate than the resolved one is refused.
bool Resolve(V8Isolate isolate, V8Context context, Isolate*& iso, ContextHandle*& ctx);
// For operations on a template: its isolate (a given one must be the same) and the given or entered context,
// which must belong to it when there is one.
bool ResolveForTemplate(V8Isolate isolate, V8Context context, TemplateHandle* t, ContextHandle*& ctx);

// The innermost native callback running on this thread, and the one it interrupted.
CallInfo* CurrentCall();
void SetCurrentCall(CallInfo* call);

// Whether the last evaluation of this thread gave no result because memory ran out, or because it ran
// longer than its isolate's time limit.
bool EvalOutOfMemory();
void SetEvalOutOfMemory(bool value);
bool EvalTimedOut();
void SetEvalTimedOut(bool value);

// --- The isolate's list of handles.
void Link(Isolate* iso, Handle* h);
void Unlink(Handle* h);

// --- Reference slots. Room for giving every slot back is reserved when it is taken, so giving back never
// allocates.
std::uint32_t TakeRefId(Isolate* iso);
void GiveBackRefId(Isolate* iso, std::uint32_t id) noexcept;
// Releases reference slots and gives them back; slots that could not be cleared stay taken.
void Unref(Isolate* iso, const std::uint32_t* ids, std::size_t count) noexcept;

// --- Running Duktape work.
// Where work that is not tied to a context runs: the thread running now, else the heap's first thread.
duk_context* Work(Isolate* iso);
duk_int_t ProtectedRun(Isolate* iso, duk_context* ctx, duk_safe_call_function body, void* udata, duk_idx_t nargs,
                       duk_idx_t nrets) noexcept;

// Drops the values that a protected run left, on every way out.
struct PopOnExit {
  duk_context* ctx;
  duk_idx_t count;
  ~PopOnExit() { duk_pop_n(ctx, count); }
};

// A string handle of the text on top of ctx (the caller pops it); null when the top is no string.
V8String StringOfTop(duk_context* ctx);
// An empty string handle.
V8String EmptyString();

// --- Contexts destroyed while their thread runs script keep their references until it stops.
void ReleaseContextRefs(Isolate* iso, duk_context* thr, const std::uint32_t* refs);
void ReleaseIdleDeferred(Isolate* iso);

}  // namespace ondrix
