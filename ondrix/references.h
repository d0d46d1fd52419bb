// Reference slots: how the library keeps a script object alive while a caller holds a handle to it (one slot
// of the array in the heap stash per kept object), the object handles made on them, and the slots of
// destroyed contexts that wait for their thread to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ondrix/runtime.h"

namespace ondrix {

// Room for giving every slot back is reserved when it is taken, so giving back never allocates.
std::uint32_t TakeRefId(Isolate* iso);
void GiveBackRefId(Isolate* iso, std::uint32_t id) noexcept;
// Releases reference slots and gives them back; slots that could not be cleared stay taken.
void Unref(Isolate* iso, const std::uint32_t* ids, std::size_t count) noexcept;

// In a body: keeps the value on top alive under slot `id`.
void PutRef(duk_context* ctx, Isolate* iso, std::uint32_t id);

// Bodies that make an object and keep it under a prepared reference slot.
struct MakeOp {
  Isolate* iso;
  std::uint32_t id;
  void* ptr;  // out: null when there was no object to keep
};
// The end of a MakeOp body: keeps the object on top, if it is one, and drops it from the stack.
duk_ret_t FinishMake(duk_context* ctx, MakeOp* op);
// A handle to the object at ptr, which a body kept under slot `id`; takes the handle made for it beforehand
// (so that nothing can fail once the object is kept).
V8Object LinkObjectHandle(Isolate* iso, std::unique_ptr<ObjectHandle> handle, void* ptr, std::uint32_t id);
// Runs a MakeOp body and wraps the object it kept in a new handle; null when there was none.
V8Object MakeHandle(Isolate* iso, duk_context* ctx, duk_safe_call_function body, MakeOp* op);

// A context destroyed while its thread runs script keeps its references until the thread stops.
void ReleaseContextRefs(Isolate* iso, duk_context* thr, const std::uint32_t* refs);
void ReleaseIdleDeferred(Isolate* iso);

}  // namespace ondrix
