// Isolates, one Duktape heap each: making, entering, leaving and destroying them, the heap's memory, and
// what the tests may see of the library's state.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ondrix/guard.h"
#include "ondrix/state.h"

using namespace ondrix;

namespace {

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

[[noreturn]] void Fatal(void*, const char* msg) {
  // The process ends next: a report that cannot be written changes nothing.
  static_cast<void>(std::fprintf(stderr, "ondrix: fatal script engine error: %s\n", msg != nullptr ? msg : ""));
  std::abort();
}

// Sets up a new heap's stash: the reference array and the first realm's String.
struct InitOp {
  void* refs;
  void* string_fn;
};

duk_ret_t InitBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<InitOp*>(udata);
  duk_push_heap_stash(ctx);  /* [ stash ] */
  duk_push_array(ctx);       /* [ stash refs ] */
  op->refs = duk_get_heapptr(ctx, -1);
  duk_put_prop_string(ctx, -2, "ondrix.refs");  /* [ stash ] */
  duk_get_global_string(ctx, "String");         /* [ stash String ] */
  op->string_fn = duk_get_heapptr(ctx, -1);
  duk_put_prop_string(ctx, -2, "ondrix.String");  /* [ stash ] */
  duk_pop(ctx);
  return 0;
}

}  // namespace

extern "C" {

void v8_init(void) {}

int64_t ondrix_heap_bytes(V8Isolate isolate) {
  Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
  if (iso == nullptr) return -1;
  return static_cast<int64_t>(iso->blocks.HeldBytes());
}

int64_t ondrix_heap_spare_bytes(V8Isolate isolate) {
  Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
  if (iso == nullptr) return -1;
  return static_cast<int64_t>(iso->blocks.SpareBytes());
}

void ondrix_release_heap_spare(V8Isolate isolate) {
  Isolate* iso = isolate != nullptr ? AsIsolate(isolate) : EnteredIsolate();
  if (iso != nullptr) iso->blocks.ReleaseSpare();
}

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

// For tests.
int32_t ondrix_debug_live_handles(void) { return LiveHandles(); }

void ondrix_debug_entered(V8Isolate* isolate, V8Context* context) {
  if (isolate != nullptr) *isolate = EnteredIsolate();
  if (context != nullptr) *context = EnteredContext();
}

}  // extern "C"
