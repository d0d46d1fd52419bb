// Handles and state: which isolates and contexts this thread has entered, the checks that every handle a
// caller passes goes through, the isolate's list of handles, and the protected runs through which all Duktape
// work goes (see runtime.h for why). Reference slots are in references.h, string handles in string_handles.h.
#pragma once

#include <cstdint>

#include "ondrix/runtime.h"

namespace ondrix {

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

// --- The isolate's list of handles.
void Link(Isolate* iso, Handle* h);
void Unlink(Handle* h);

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

}  // namespace ondrix
