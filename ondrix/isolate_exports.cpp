// Exports for isolates, contexts, running script (with its time limit) and strings. Each checks its handles, prepares on the C++
// side, runs its Duktape work in a body (bodies.h), and turns the outcome into a handle, a value or its
// failure result.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "ondrix/bodies.h"
#include "ondrix/guard.h"
#include "ondrix/state.h"
#include "ondrix/text.h"

using namespace ondrix;

namespace {

// Runs source as a program in the context and gives String() of its completion value, or, with an argument,
// of what calling the completion value with the argument's text returns. The argument's units are converted
// straight from the caller's memory, in one pass.
V8String Evaluate(V8Isolate isolate, V8Context context, const V8Char* source, const V8Char* argument,
                  std::int32_t argument_length) {
  SetEvalOutOfMemory(false);
  SetEvalTimedOut(false);
  return Guarded<V8String>(nullptr, [&]() -> V8String {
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
      SetEvalTimedOut(stopped);
      SetEvalOutOfMemory(result == nullptr && !stopped && iso->alloc_failures != failures);
      if (!iso->deferred.empty()) ReleaseIdleDeferred(iso);
      return result;
    } catch (const std::bad_alloc&) {
      // Our own copies running out of memory count as the evaluation's, as Duktape's refusals do.
      SetEvalOutOfMemory(true);
      return nullptr;
    }
  });
}

}  // namespace

extern "C" {

void v8_init(void) {}

V8Isolate v8_new_isolate(void) {
  return Guarded<V8Isolate>(nullptr, []() -> V8Isolate {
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
    CountHandleMade();
    return iso.release();
  });
}

void v8_enter_isolate(V8Isolate isolate) {
  Guarded([&] {
    if (Isolate* iso = AsIsolate(isolate)) Enter(false, iso);
  });
}

void v8_leave_isolate(V8Isolate isolate) {
  Guarded([&] { Leave(false, isolate); });
}

void v8_destroy_isolate(V8Isolate isolate) {
  Guarded([&] {
    Isolate* iso = AsIsolate(isolate);
    if (iso == nullptr || iso->depth > 0) return;
    RemoveIsolateEntries(iso);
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
    CountHandleGone();
  });
}

V8Context v8_new_context(V8Isolate isolate) {
  return Guarded<V8Context>(nullptr, [&]() -> V8Context {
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
  });
}

void v8_enter_context(V8Context context) {
  Guarded([&] {
    if (ContextHandle* c = AsContext(context)) Enter(true, c);
  });
}

void v8_leave_context(V8Context context) {
  Guarded([&] { Leave(true, context); });
}

void v8_destroy_context(V8Context context) {
  Guarded([&] {
    auto* c = static_cast<ContextHandle*>(context);
    if (c == nullptr || c->magic != kContextMagic) return;
    RemoveEntries(true, c);
    if (c->iso != nullptr && !c->iso->dying) ReleaseContextRefs(c->iso, c->thr, c->refs);
    Unlink(c);
    delete c;
  });
}

V8Object v8_global_object(V8Context context) {
  return Guarded<V8Object>(nullptr, [&]() -> V8Object {
    ContextHandle* c = AsContext(context);
    if (c == nullptr) return nullptr;
    PushPtrOp op{};
    op.source = c->ptrs[kCtxGlobal];
    return MakeHandle(c->iso, Work(c->iso), PushPtrBody, &op);
  });
}

V8String v8_eval_asstr(V8Isolate isolate, V8Context context, const V8Char* source) {
  return Evaluate(isolate, context, source, nullptr, 0);
}

V8String ondrix_eval_call_asstr(V8Isolate isolate, V8Context context, const V8Char* source, const V8Char* argument,
                                int32_t argument_length) {
  if (argument_length < 0 || (argument == nullptr && argument_length != 0)) {
    SetEvalOutOfMemory(false);
    SetEvalTimedOut(false);
    return nullptr;
  }
  return Evaluate(isolate, context, source, argument != nullptr ? argument : u"", argument_length);
}

int32_t ondrix_eval_out_of_memory(void) { return EvalOutOfMemory() ? 1 : 0; }

int32_t ondrix_eval_timed_out(void) { return EvalTimedOut() ? 1 : 0; }

int32_t ondrix_set_time_limit(V8Isolate isolate, int32_t milliseconds) {
  Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
  if (iso == nullptr) return 0;
  iso->time_limit_ms = milliseconds > 0 ? milliseconds : 0;
  return 1;
}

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
  CountHandleGone();
}

// For tests.
int32_t ondrix_debug_live_handles(void) { return LiveHandles(); }

void ondrix_debug_entered(V8Isolate* isolate, V8Context* context) {
  if (isolate != nullptr) *isolate = EnteredIsolate();
  if (context != nullptr) *context = EnteredContext();
}

}  // extern "C"
