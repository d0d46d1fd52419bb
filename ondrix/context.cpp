// Contexts, one Duktape thread with its own global environment each: making, entering, leaving and
// destroying them, and their global object.
#include <algorithm>
#include <memory>

#include "ondrix/guard.h"
#include "ondrix/references.h"
#include "ondrix/state.h"

using namespace ondrix;

namespace {

struct NewContextOp {
  Isolate* iso;
  std::uint32_t ids[kCtxRefs];
  duk_context* thr;
  void* ptrs[kCtxRefs];
};

// Records the heap pointer of the stack top in slot `which` and stores the value under that slot's
// reference id, so it stays reachable after the body pops it.
void KeepTop(duk_context* ctx, NewContextOp* op, int which) {
  op->ptrs[which] = duk_get_heapptr(ctx, -1);
  PutRef(ctx, op->iso, op->ids[which]);
}

duk_ret_t NewContextBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<NewContextOp*>(udata);
  // A new thread with a fresh global environment; its global object is pushed on the thread's own
  // stack and then moved onto ctx, so that every later lookup works on one stack.
  duk_push_thread_new_globalenv(ctx);  /* [ thr ] */
  op->thr = duk_get_context(ctx, -1);
  KeepTop(ctx, op, kCtxThread);
  duk_push_global_object(op->thr);
  duk_xmove_top(ctx, op->thr, 1);  /* [ thr global ] */
  KeepTop(ctx, op, kCtxGlobal);
  duk_get_prop_string(ctx, -1, "Object");
  duk_get_prop_string(ctx, -1, "prototype");  /* [ thr global Object Object.prototype ] */
  KeepTop(ctx, op, kCtxObjectProto);
  duk_pop_2(ctx);  /* [ thr global ] */
  duk_get_prop_string(ctx, -1, "Function");
  duk_get_prop_string(ctx, -1, "prototype");  /* [ thr global Function Function.prototype ] */
  KeepTop(ctx, op, kCtxFunctionProto);
  // Pops Function.prototype, Function, the global and the thread, leaving the stack empty as the
  // zero-result run expects.
  duk_pop_n(ctx, 4);  /* [ ] */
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

}  // namespace

extern "C" {

V8Context v8_new_context(V8Isolate isolate) {
  return Guarded<V8Context>(nullptr, [&]() -> V8Context {
    Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
    if (iso == nullptr) return nullptr;
    auto handle = std::make_unique<ContextHandle>();
    NewContextOp op{};
    op.iso = iso;
    // One id per kept value is taken before the run, so the body only stores; on failure all of
    // them are given back through Unref.
    for (auto& id : op.ids) id = TakeRefId(iso);
    if (ProtectedRun(iso, Work(iso), NewContextBody, &op, 0, 0) != DUK_EXEC_SUCCESS) {
      Unref(iso, op.ids, kCtxRefs);
      return nullptr;
    }
    // The magic is set only after success; on failure the unique_ptr frees the unfinished handle.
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
    // After its isolate is destroyed, a handle's iso is null, and while the isolate is dying its
    // heap goes anyway, so in both cases the handle is only unlinked and freed.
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
    // The global's pointer is the one recorded at creation, still live because it is kept under
    // the context's reference.
    op.source = c->ptrs[kCtxGlobal];
    return MakeHandle(c->iso, Work(c->iso), PushPtrBody, &op);
  });
}

}  // extern "C"
