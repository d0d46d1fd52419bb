// Reference slots, the object handles made on them, and deferred releases.
#include "ondrix/references.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "ondrix/state.h"

namespace ondrix {
namespace {

struct UnrefOp {
  Isolate* iso;
  const std::uint32_t* ids;
  std::size_t count;
};

// Sets each listed slot of the reference array to undefined, which drops the array's hold on the
// object there. It pops the array again, so the body leaves the stack as it found it and returns
// no result.
duk_ret_t UnrefBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<UnrefOp*>(udata);
  duk_push_heapptr(ctx, op->iso->refs);  /* [ refs ] */
  for (std::size_t i = 0; i < op->count; ++i) {
    duk_push_undefined(ctx);
    duk_put_prop_index(ctx, -2, op->ids[i]);
  }
  duk_pop(ctx);
  return 0;
}

bool IsBusy(const Isolate* iso, duk_context* thr) {
  return std::find(iso->busy.begin(), iso->busy.end(), thr) != iso->busy.end();
}

}  // namespace

// Reuses the most recently given-back id first. A new id grows the free list's capacity to cover
// every id issued so far: after ids 0 to 4, capacity is at least 5. So GiveBackRefId's push_back
// never reallocates. A failing reserve throws before next_ref moves.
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
  // Runs on the innermost running thread (Work). Ids return to the free list only when the
  // clearing body succeeded.
  if (ProtectedRun(iso, Work(iso), UnrefBody, &op, 0, 0) == DUK_EXEC_SUCCESS) {
    for (std::size_t i = 0; i < count; ++i) GiveBackRefId(iso, ids[i]);
  }
}

// The value is duplicated before being stored, so it stays on the stack for the caller.
void PutRef(duk_context* ctx, Isolate* iso, std::uint32_t id) {
  /* [ ... value ] */
  duk_push_heapptr(ctx, iso->refs);  /* [ ... value refs ] */
  duk_dup(ctx, -2);                  /* [ ... value refs value ] */
  duk_put_prop_index(ctx, -2, id);   /* [ ... value refs ] */
  duk_pop(ctx);                      /* [ ... value ] */
}

// A non-object on top leaves ptr null, which MakeHandle treats as failure.
duk_ret_t FinishMake(duk_context* ctx, MakeOp* op) {
  if (duk_is_object(ctx, -1)) {
    op->ptr = duk_get_heapptr(ctx, -1);
    PutRef(ctx, op->iso, op->id);
  }
  duk_pop(ctx);
  return 0;
}

// The handle is allocated before any slot is taken or filled, so a failed allocation leaves
// nothing to undo.
V8Object MakeHandle(Isolate* iso, duk_context* ctx, duk_safe_call_function body, MakeOp* op) {
  auto handle = std::make_unique<ObjectHandle>();
  op->iso = iso;
  op->id = TakeRefId(iso);
  op->ptr = nullptr;
  if (ProtectedRun(iso, ctx, body, op, 0, 0) != DUK_EXEC_SUCCESS || op->ptr == nullptr) {
    GiveBackRefId(iso, op->id);
    return nullptr;
  }
  return LinkObjectHandle(iso, std::move(handle), op->ptr, op->id);
}

V8Object LinkObjectHandle(Isolate* iso, std::unique_ptr<ObjectHandle> handle, void* ptr, std::uint32_t id) {
  handle->magic = kObjectMagic;
  handle->ptr = ptr;
  handle->ref = id;
  Link(iso, handle.get());
  return handle.release();
}

// While an evaluation still runs on thr, the kCtxRefs ids are copied into a deferred entry, so the
// entry does not depend on the caller's array.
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

// i advances only past busy entries; after an erase the next entry has moved into position i. The
// entry is copied first because erase invalidates it.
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

}  // namespace ondrix
