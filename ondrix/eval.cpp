// Running script: a program evaluated in a context, its result as text (or kept as an object), and why the
// last evaluation of a thread gave none (memory ran out, the run overran its time limit, or what it threw).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "ondrix/guard.h"
#include "ondrix/references.h"
#include "ondrix/state.h"
#include "ondrix/string_handles.h"
#include "ondrix/text.h"
#include "runtime/checked_size.h"

using namespace ondrix;

namespace {

thread_local bool t_eval_out_of_memory = false;
thread_local bool t_eval_timed_out = false;
thread_local std::u16string t_eval_error;

enum class ArgumentKind { None, Text, Object };

// What the completion value is called with: nothing, a text given as UTF-16 units or as bytes with their
// forms, or a kept object.
struct Argument {
  ArgumentKind kind = ArgumentKind::None;
  const V8Char* units = nullptr;
  const unsigned char* bytes = nullptr;
  const PackedForms* forms = nullptr;  // with bytes
  std::size_t count = 0;                  // units or bytes
  V8Object object = nullptr;
};

// Compiles and runs a program; with an argument calls the completion value with it. Leaves the result's text,
// or keeps the result under a reference slot when it is an object.
struct EvalOp {
  Isolate* iso;
  const char* source;
  std::size_t length;
  ArgumentKind argument;
  const char* text;  // the text argument in the engine's encoding: the caller's bytes, or `scratch`
  char* scratch;     // a conversion in a scratch block of the heap's, which the body frees once it is pushed
  std::size_t text_length;
  bool text_from_reserve;
  void* object;  // the object argument's heap pointer
  bool keep;
  std::uint32_t keep_id;
  void* kept;  // out: the kept object
};

duk_ret_t EvalBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<EvalOp*>(udata);
  duk_compile_lstring(ctx, 0, op->source, op->length);  /* [ program ] */
  duk_call(ctx, 0);                                     /* [ completion ] */
  if (op->argument == ArgumentKind::Text) {
    duk_push_lstring(ctx, op->text, op->text_length);  /* [ fn argument ] */
    // The engine has its own copy now; ours goes before the function runs (a JSON.parse of a large text
    // would otherwise find both in memory).
    op->iso->blocks.FreeScratch(op->scratch, op->text_from_reserve);
    op->scratch = nullptr;
    duk_call(ctx, 1);  /* [ result ] */
  } else if (op->argument == ArgumentKind::Object) {
    duk_push_heapptr(ctx, op->object);  /* [ fn argument ] */
    duk_call(ctx, 1);                   /* [ result ] */
  }
  if (op->keep) {
    if (duk_is_object(ctx, -1)) {
      PutRef(ctx, op->iso, op->keep_id);
      op->kept = duk_get_heapptr(ctx, -1);
    }
    return 1;
  }
  ToText(ctx, op->iso);  /* [ text ] */
  return 1;
}

duk_ret_t ErrorTextBody(duk_context* ctx, void* udata) {
  ToText(ctx, static_cast<Isolate*>(udata));  /* [ text ] */
  return 1;
}

// Keeps String() of the error on top of thr (left there) as the reason the evaluation gave nothing. It is run
// as script, within a time limit of its own, because the value's toString may be the program's own; when that
// fails too, no reason is kept.
void KeepErrorText(Isolate* iso, duk_context* thr) noexcept {
  try {
    duk_dup_top(thr);  /* [ error error ] */
    const duk_int_t rc = ProtectedRun(iso, thr, ErrorTextBody, iso, 1, 1);  /* [ error text ] */
    PopOnExit pop{thr, 1};
    if (rc != DUK_EXEC_SUCCESS) return;
    duk_size_t length = 0;
    const char* bytes = duk_get_lstring(thr, -1, &length);
    if (bytes != nullptr) TextFromInternal(bytes, length, t_eval_error);
  } catch (...) {  // no memory for the text: the evaluation's own outcome stands
    t_eval_error.clear();
  }
}

// The text argument in the engine's encoding into op: the caller's bytes as they stand when each is its own
// form (ASCII), else their conversion in a scratch block of the heap's that the run frees; nothing for an
// argument that is no text. Throws std::bad_alloc when memory runs out or the text is longer than memory can
// hold.
void EncodeArgument(SmallBlocks& blocks, const Argument& argument, EvalOp& op) {
  op.text = nullptr;
  op.scratch = nullptr;
  op.text_length = 0;
  op.text_from_reserve = false;
  if (argument.kind != ArgumentKind::Text) return;
  std::size_t room = 0;
  if (argument.bytes != nullptr) {
    const std::size_t length = LengthInForms(argument.bytes, argument.count, *argument.forms);
    if (length == argument.count) {
      op.text = reinterpret_cast<const char*>(argument.bytes);
      op.text_length = length;
      return;
    }
    // Exactly the room the forms take (and the 4 bytes the writing may overhang), so that the block is of
    // the size of the engine's string of the text, whose block in the reserve it can then take.
    room = runtime::CheckedSizeSum(length, 4);
  } else {
    room = runtime::CheckedSizeSum(runtime::CheckedSizeProduct(argument.count, kMaxCesu8BytesPerUnit), 1);
  }
  op.scratch = static_cast<char*>(blocks.AllocateScratch(room, op.text_from_reserve));
  if (op.scratch == nullptr) throw std::bad_alloc();
  op.text_length = argument.bytes != nullptr ? WriteInForms(argument.bytes, argument.count, *argument.forms, op.scratch)
                                             : WriteCesu8(argument.units, argument.count, op.scratch);
  op.text = op.scratch;
}

// What the heap holds beyond its reserve of large blocks.
std::size_t InUseBytes(const SmallBlocks& blocks) noexcept { return blocks.HeldBytes() - blocks.SpareBytes(); }

// Growth of the heap over a run that is taken for the run's own (strings interned, a property table grown)
// rather than garbage worth a collection.
constexpr std::size_t kGarbageSlack = std::size_t(256) << 10;

// A function made inside a run is in a cycle with its prototype object and holds the scope it was made in:
// `obj.a[(function(){return 0})()]` leaves the parsed text and its value unreachable but uncounted by
// reference counting, until a mark-and-sweep, which the engine would only start after many more
// allocations. A run that kept nothing and left the heap larger than it found it is therefore followed by
// one; a run that left it as it was (every plain read) costs nothing more.
void CollectCycles(Isolate* iso, duk_context* thr, std::size_t inUseBefore) noexcept {
  if (InUseBytes(iso->blocks) <= inUseBefore + kGarbageSlack) return;
  duk_gc(thr, 0);
}

struct Outcome {
  V8String text = nullptr;
  V8Object object = nullptr;
};

// Runs source as a program in the context and gives String() of its completion value, or, with an argument,
// of what calling the completion value with it returns; with `keep`, a handle to that result when it is an
// object instead of its text. A text argument is converted straight from the caller's memory, in one pass.
Outcome Evaluate(V8Isolate isolate, V8Context context, const V8Char* source, const Argument& argument, bool keep) {
  t_eval_out_of_memory = false;
  t_eval_timed_out = false;
  t_eval_error.clear();
  return Guarded<Outcome>(Outcome{}, [&]() -> Outcome {
    try {
      Isolate* iso = nullptr;
      ContextHandle* c = nullptr;
      if (source == nullptr || !Resolve(isolate, context, iso, c) || c == nullptr) return {};
      duk_context* const thr = c->thr;
      // A context whose script is suspended below other running script cannot take more.
      if (thr != iso->current && std::find(iso->busy.begin(), iso->busy.end(), thr) != iso->busy.end()) return {};
      EvalOp op{iso, nullptr, 0, argument.kind, nullptr, nullptr, 0, false, nullptr, keep, 0, nullptr};
      if (argument.kind == ArgumentKind::Object) {
        ObjectHandle* h = AsObject(argument.object);
        if (h == nullptr || h->iso != iso) return {};
        op.object = h->ptr;
      }
      const std::string program = Cesu8FromText(source);
      op.source = program.data();
      op.length = program.size();
      std::unique_ptr<ObjectHandle> handle;
      if (keep) handle = std::make_unique<ObjectHandle>();
      // Measured before the argument's conversion, which the run frees again.
      const std::size_t inUseBefore = InUseBytes(iso->blocks);
      EncodeArgument(iso->blocks, argument, op);
      struct FreeScratch {
        SmallBlocks& blocks;
        EvalOp& op;
        ~FreeScratch() { blocks.FreeScratch(op.scratch, op.text_from_reserve); }
      } free_scratch{iso->blocks, op};
      if (keep) op.keep_id = TakeRefId(iso);
      iso->busy.push_back(thr);
      const std::uint32_t failures = iso->alloc_failures;
      const duk_int_t rc = ProtectedRun(iso, thr, EvalBody, &op, 0, 1);
      iso->busy.pop_back();
      // A run that overran gives no result, whatever it left.
      const bool stopped = iso->timed_out;
      const bool succeeded = rc == DUK_EXEC_SUCCESS && !stopped;
      const bool ranOutOfMemory = iso->alloc_failures != failures;
      Outcome outcome;
      {
        PopOnExit pop{thr, 1};
        if (succeeded && !keep) outcome.text = StringOfTop(thr);
        if (rc != DUK_EXEC_SUCCESS && !stopped && !ranOutOfMemory) KeepErrorText(iso, thr);
      }
      if (keep) {
        if (succeeded && op.kept != nullptr) {
          outcome.object = LinkObjectHandle(iso, std::move(handle), op.kept, op.keep_id);
        } else if (op.kept != nullptr) {
          Unref(iso, &op.keep_id, 1);
        } else {
          GiveBackRefId(iso, op.keep_id);
        }
      }
      const bool none = outcome.text == nullptr && outcome.object == nullptr;
      t_eval_timed_out = stopped;
      t_eval_out_of_memory = none && !stopped && ranOutOfMemory;
      if (!iso->deferred.empty()) ReleaseIdleDeferred(iso);
      if (iso->depth == 0 && outcome.object == nullptr) CollectCycles(iso, thr, inUseBefore);
      return outcome;
    } catch (const std::bad_alloc&) {
      // Our own copies running out of memory count as the evaluation's, as Duktape's refusals do.
      t_eval_out_of_memory = true;
      return {};
    }
  });
}

// The checks every call with an argument makes first; false (and nothing run) when the argument is unusable.
bool RefuseArgument() {
  t_eval_out_of_memory = false;
  t_eval_timed_out = false;
  t_eval_error.clear();
  return false;
}

// The bytes with their forms as an argument; false (and nothing to run) when they are unusable.
bool BytesArgument(const char* bytes, int32_t length, const OndrixByteForm* forms, PackedForms& packed,
                   Argument& argument) {
  if (length < 0 || (bytes == nullptr && length != 0) || forms == nullptr) return RefuseArgument();
  if (!Guarded(false, [&] { return PackByteForms(forms, packed); })) return RefuseArgument();
  argument.kind = ArgumentKind::Text;
  argument.bytes = reinterpret_cast<const unsigned char*>(bytes != nullptr ? bytes : "");
  argument.forms = &packed;
  argument.count = static_cast<std::size_t>(length);
  return true;
}

}  // namespace

extern "C" {

V8String v8_eval_asstr(V8Isolate isolate, V8Context context, const V8Char* source) {
  return Evaluate(isolate, context, source, Argument{}, false).text;
}

V8String ondrix_eval_call_asstr(V8Isolate isolate, V8Context context, const V8Char* source, const V8Char* argument,
                                int32_t argument_length) {
  if (argument_length < 0 || (argument == nullptr && argument_length != 0)) {
    RefuseArgument();
    return nullptr;
  }
  Argument text;
  text.kind = ArgumentKind::Text;
  text.units = argument != nullptr ? argument : u"";
  text.count = static_cast<std::size_t>(argument_length);
  return Evaluate(isolate, context, source, text, false).text;
}

V8String ondrix_eval_call_bytes_asstr(V8Isolate isolate, V8Context context, const V8Char* source, const char* bytes,
                                      int32_t length, const OndrixByteForm* forms) {
  PackedForms packed;
  Argument text;
  if (!BytesArgument(bytes, length, forms, packed, text)) return nullptr;
  return Evaluate(isolate, context, source, text, false).text;
}

V8Object ondrix_eval_call_bytes_asobject(V8Isolate isolate, V8Context context, const V8Char* source,
                                         const char* bytes, int32_t length, const OndrixByteForm* forms) {
  PackedForms packed;
  Argument text;
  if (!BytesArgument(bytes, length, forms, packed, text)) return nullptr;
  return Evaluate(isolate, context, source, text, true).object;
}

V8String ondrix_eval_call_object_asstr(V8Isolate isolate, V8Context context, const V8Char* source,
                                       V8Object argument) {
  Argument object;
  object.kind = ArgumentKind::Object;
  object.object = argument;
  return Evaluate(isolate, context, source, object, false).text;
}

int32_t ondrix_eval_out_of_memory(void) { return t_eval_out_of_memory ? 1 : 0; }

int32_t ondrix_eval_timed_out(void) { return t_eval_timed_out ? 1 : 0; }

V8String ondrix_eval_error(void) {
  return Guarded<V8String>(nullptr, []() -> V8String {
    if (t_eval_error.empty()) return nullptr;
    auto handle = std::make_unique<StringHandle>();
    handle->text = t_eval_error;
    CountHandleMade();
    return handle.release();
  });
}

}  // extern "C"
