// Running script: a program evaluated in a context, its result as text, and why the last evaluation of a
// thread gave none (memory ran out, or the run overran its time limit).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "ondrix/guard.h"
#include "ondrix/references.h"
#include "ondrix/state.h"
#include "ondrix/string_handles.h"
#include "ondrix/text.h"

using namespace ondrix;

namespace {

thread_local bool t_eval_out_of_memory = false;
thread_local bool t_eval_timed_out = false;

// Compiles and runs a program; leaves as text its completion value or, with an argument, what calling the
// completion value with the argument's text returns.
struct EvalOp {
  Isolate* iso;
  const char* source;
  std::size_t length;
  const char* argument;  // null: the completion value itself is the result
  std::size_t argument_length;
};

duk_ret_t EvalBody(duk_context* ctx, void* udata) {
  auto* op = static_cast<EvalOp*>(udata);
  duk_compile_lstring(ctx, 0, op->source, op->length);  /* [ program ] */
  duk_call(ctx, 0);                                     /* [ completion ] */
  if (op->argument != nullptr) {
    duk_push_lstring(ctx, op->argument, op->argument_length);  /* [ fn argument ] */
    duk_call(ctx, 1);                                          /* [ result ] */
  }
  ToText(ctx, op->iso);  /* [ text ] */
  return 1;
}

// Runs source as a program in the context and gives String() of its completion value, or, with an argument,
// of what calling the completion value with the argument's text returns. The argument's units are converted
// straight from the caller's memory, in one pass.
V8String Evaluate(V8Isolate isolate, V8Context context, const V8Char* source, const V8Char* argument,
                  std::int32_t argument_length) {
  t_eval_out_of_memory = false;
  t_eval_timed_out = false;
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
      t_eval_timed_out = stopped;
      t_eval_out_of_memory = result == nullptr && !stopped && iso->alloc_failures != failures;
      if (!iso->deferred.empty()) ReleaseIdleDeferred(iso);
      return result;
    } catch (const std::bad_alloc&) {
      // Our own copies running out of memory count as the evaluation's, as Duktape's refusals do.
      t_eval_out_of_memory = true;
      return nullptr;
    }
  });
}

}  // namespace

extern "C" {

V8String v8_eval_asstr(V8Isolate isolate, V8Context context, const V8Char* source) {
  return Evaluate(isolate, context, source, nullptr, 0);
}

V8String ondrix_eval_call_asstr(V8Isolate isolate, V8Context context, const V8Char* source, const V8Char* argument,
                                int32_t argument_length) {
  if (argument_length < 0 || (argument == nullptr && argument_length != 0)) {
    t_eval_out_of_memory = false;
    t_eval_timed_out = false;
    return nullptr;
  }
  return Evaluate(isolate, context, source, argument != nullptr ? argument : u"", argument_length);
}

int32_t ondrix_eval_out_of_memory(void) { return t_eval_out_of_memory ? 1 : 0; }

int32_t ondrix_eval_timed_out(void) { return t_eval_timed_out ? 1 : 0; }

}  // extern "C"
