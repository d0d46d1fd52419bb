// Native functions: arguments, receiver, results, errors thrown into the script, nested evaluation.
#include <cmath>
#include <stdexcept>
#include <string>

#include "fixture.h"

namespace ondrix_test {
namespace {

// What one call of probe() could read from its first argument.
struct Probe {
  // Each flag starts at -1, so a reader that never ran can be told apart from one that reported 0
  // or 1.
  int32_t count = -1;
  int32_t has_i32 = -1, has_i64 = -1, has_f = -1;
  int32_t i32 = 0;
  int64_t i64 = 0;
  double f = 0;
  std::optional<std::u16string> str;
};

// Reads argument 0 through each converter in turn and stores every success flag and value into the
// Probe given as registration data. It sets no result, so every probe() call evaluates to
// undefined.
void ProbeArgument(V8FunctionCallbackInfo info) {
  // data is the pointer passed as the last argument of v8_register_native_function, here the
  // test's &probe.
  auto* probe = static_cast<Probe*>(v8_FunctionCallbackInfo_data(info));
  probe->count = v8_FunctionCallbackInfo_arg_count(info);
  probe->has_i32 = v8_FunctionCallbackInfo_arg_as_int32(info, 0, &probe->i32);
  probe->has_i64 = v8_FunctionCallbackInfo_arg_as_int64(info, 0, &probe->i64);
  probe->has_f = v8_FunctionCallbackInfo_arg_as_float(info, 0, &probe->f);
  // With no argument 0 this is expected to give nullopt. The case whose toString throws expects an
  // empty text instead.
  probe->str = Take(v8_FunctionCallbackInfo_arg_as_str(info, 0));
}

// Each case makes one script call and checks the probe against script conversions. ToInt32 wraps
// modulo 2^32: 4294967301 - 2^32 = 5, and 2^53 + 2 leaves 2. -2.9 truncates to -2, while the int64
// and the double keep the full value.
TEST_F(Engine, ArgumentsConvertAsScriptWould) {
  Probe probe;
  // A null isolate and context register into the fixture's entered context; the registration test
  // shows this fails when no context is entered.
  ASSERT_EQ(v8_register_native_function(nullptr, nullptr, "probe", ProbeArgument, &probe), 1);
  struct Case {
    const char16_t* call;
    // False where the number readers must report failure (a Symbol, a throwing valueOf, no
    // argument); the values are then not compared.
    bool numbers_read;
    int32_t i32;
    int64_t i64;
    double f;  // NaN: expect NaN
    // The case with a NUL and a lone surrogate checks that the length and the raw UTF-16 units
    // come through unchanged.
    std::optional<std::u16string> str;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {u"probe(42)", true, 42, 42, 42, u"42"},
      {u"probe('12')", true, 12, 12, 12, u"12"},
      {u"probe(-2.9)", true, -2, -2, -2.9, u"-2.9"},
      {u"probe(4294967301)", true, 5, 4294967301, 4294967301, u"4294967301"},
      {u"probe(Math.pow(2, 53) + 2)", true, 2, 9007199254740994, 9007199254740994, u"9007199254740994"},
      {u"probe('abc')", true, 0, 0, nan, u"abc"},
      {u"probe(undefined)", true, 0, 0, nan, u"undefined"},
      {u"probe(true, 'ignored')", true, 1, 1, 1, u"true"},
      {u"probe(Symbol('q'))", false, 0, 0, 0, u"Symbol(q)"},
      {u"probe({valueOf: function () { throw 1; }, toString: function () { throw 2; }})", false, 0, 0, 0, u""},
      {u"probe('a\\u0000b\\uD800')", true, 0, 0, nan, std::u16string(u"a\0b\xD800", 4)},
      {u"probe()", false, 0, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // Reset before each call, so a field left over from the previous case cannot make this one
    // pass.
    probe = Probe{};
    // ASSERT stops the loop if a case makes the script throw instead of yielding undefined.
    ASSERT_EQ(Eval(c.call), u"undefined") << Ascii(c.call);
    EXPECT_EQ(probe.has_i32, c.numbers_read ? 1 : 0) << Ascii(c.call);
    EXPECT_EQ(probe.has_i64, c.numbers_read ? 1 : 0) << Ascii(c.call);
    EXPECT_EQ(probe.has_f, c.numbers_read ? 1 : 0) << Ascii(c.call);
    if (c.numbers_read) {
      EXPECT_EQ(probe.i32, c.i32) << Ascii(c.call);
      EXPECT_EQ(probe.i64, c.i64) << Ascii(c.call);
      if (std::isnan(c.f)) {
        EXPECT_TRUE(std::isnan(probe.f)) << Ascii(c.call);
      } else {
        EXPECT_EQ(probe.f, c.f) << Ascii(c.call);
      }
    }
    EXPECT_EQ(probe.str, c.str) << Ascii(c.call);
  }
  // Extra arguments are counted, but the readers only look at index 0.
  EXPECT_EQ(Eval(u"probe(1, 2, 3)"), u"undefined");
  EXPECT_EQ(probe.count, 3);
}

// Chooses its result from argument 0 as int32. An unreadable argument leaves which at 0, which
// falls to the default and sets no result.
void ReturnByCase(V8FunctionCallbackInfo info) {
  int32_t which = 0;
  v8_FunctionCallbackInfo_arg_as_int32(info, 0, &which);
  switch (which) {
    case 1:
      v8_FunctionCallbackInfo_return_int32(info, -5);
      break;
    case 2:
      v8_FunctionCallbackInfo_return_float(info, 0.5);
      break;
    case 3:
      v8_FunctionCallbackInfo_return_string(info, u"t\u00e9xt\U0001F600\xDC00");
      break;
    case 4:  // the last result wins
      v8_FunctionCallbackInfo_return_int32(info, 1);
      v8_FunctionCallbackInfo_return_string(info, u"last");
      break;
    case 5:
      // A null string result is expected to reach the script as an empty string, not undefined;
      // see result(5).
      v8_FunctionCallbackInfo_return_string(info, nullptr);
      break;
    default:
      break;  // no result
  }
}

TEST_F(Engine, ResultsReachTheScript) {
  // This registration passes the isolate and context explicitly, where the others pass null for
  // the entered ones.
  ASSERT_EQ(v8_register_native_function(isolate_, context_, "result", ReturnByCase, nullptr), 1);
  // -5 + 1 = -4, so the result arrives as a script number, not text.
  EXPECT_EQ(Eval(u"result(1) + 1"), u"-4");
  EXPECT_EQ(Eval(u"result(2) * 2"), u"1");
  // Non-ASCII, an astral character and a lone low surrogate must come back unit for unit.
  EXPECT_EQ(Eval(u"result(3)"), u"t\u00e9xt\U0001F600\xDC00");
  EXPECT_EQ(Eval(u"result(4)"), u"last");
  EXPECT_EQ(Eval(u"typeof result(5) + result(5).length"), u"string0");
  EXPECT_EQ(Eval(u"typeof result(0)"), u"undefined");
  // The registered value is a real Function whose name is the registration name.
  EXPECT_EQ(Eval(u"typeof result + ',' + result.name + ',' + (result instanceof Function)"), u"function,result,true");
}

// Reports the receiver's tag: 'none' with no object receiver, and 'untagged' when the object gives
// no string for tag.
void ReceiverKind(V8FunctionCallbackInfo info) {
  // The receiver comes back as a handle that this function destroys at the end.
  V8Object self = v8_FunctionCallbackInfo_this(info);
  if (self == nullptr) {
    v8_FunctionCallbackInfo_return_string(info, u"none");
    return;
  }
  V8String tag = v8_object_get_string_field(self, u"tag");
  // The result is set while tag is still alive; tag is destroyed only after this call.
  v8_FunctionCallbackInfo_return_string(info, tag != nullptr ? v8_strinfo(tag, nullptr) : u"untagged");
  v8_destroy_string(tag);
  v8_destroy_object(self);
}

TEST_F(Engine, TheReceiverIsAnObjectOrNothing) {
  ASSERT_EQ(v8_register_native_function(nullptr, nullptr, "receiver", ReceiverKind, nullptr), 1);
  EXPECT_EQ(Eval(u"receiver()"), u"none");
  // A primitive receiver (5) counts as no object.
  EXPECT_EQ(Eval(u"receiver.call(5)"), u"none");
  EXPECT_EQ(Eval(u"receiver.call({tag: 'mine'})"), u"mine");
  EXPECT_EQ(Eval(u"var o = {tag: 'method', m: receiver}; o.m()"), u"method");
  // An array is an object but has no tag, so the string reader gives null.
  EXPECT_EQ(Eval(u"receiver.call([])"), u"untagged");
}

// Sets a result first, then throws an error whose kind is argument 0, or 0 when that is
// unreadable.
void Thrower(V8FunctionCallbackInfo info) {
  int32_t kind = 0;
  v8_FunctionCallbackInfo_arg_as_int32(info, 0, &kind);
  v8_FunctionCallbackInfo_return_int32(info, 99);  // dropped: the error wins
  v8_throw_exception(kind, u"went \u00e9 wrong \U0001F600");
}

TEST_F(Engine, ThrownExceptionsReachTheScriptAsTheirKind) {
  ASSERT_EQ(v8_register_native_function(nullptr, nullptr, "thrower", Thrower, nullptr), 1);
  struct Case {
    int32_t kind;
    const char16_t* name;
  };
  // The kinds map to constructors as listed; an unknown kind such as 42 falls back to plain Error.
  for (const auto& c : {Case{2, u"ReferenceError"}, Case{4, u"TypeError"}, Case{1, u"RangeError"},
                        Case{3, u"SyntaxError"}, Case{0, u"Error"}, Case{42, u"Error"}}) {
    // For kind 4 the caught program yields 'TypeError|went é wrong …|true': name, message, then
    // the instanceof check.
    const std::u16string program = u"try { thrower(" + Widen(std::to_string(c.kind)) +
                                   u"); 'no error' } catch (e) { e.name + '|' + e.message + '|' + "
                                   u"(e instanceof " + c.name + u") }";
    EXPECT_EQ(Eval(program), std::u16string(c.name) + u"|went \u00e9 wrong \U0001F600|true") << c.kind;
  }
  EXPECT_EQ(Eval(u"thrower(4); 'not reached'"), std::nullopt) << "uncaught, the program fails";

  // Throwing while no callback runs must leave no pending error for the next evaluation.
  v8_throw_exception(4, u"outside any callback");
  EXPECT_EQ(Eval(u"'unaffected'"), u"unaffected");
}

// On Windows every module links its own unwinder, so an exception cannot leave a callback for the library at
// all; there, callbacks must catch their own.
#if !defined(_WIN32)
void CppThrows(V8FunctionCallbackInfo) { throw std::runtime_error("C++ failure"); }

// On non-Windows builds only, a C++ exception escaping the callback must surface as a script Error
// with a fixed message.
TEST_F(Engine, AnEscapingCppExceptionBecomesAScriptError) {
  ASSERT_EQ(v8_register_native_function(nullptr, nullptr, "cpp", CppThrows, nullptr), 1);
  EXPECT_EQ(Eval(u"try { cpp(); } catch (e) { e.name + ': ' + e.message }"), u"Error: native callback failed");
}
#endif

// Evaluates its first argument in the context that data points to and returns the result, or "null".
void EvalIn(V8FunctionCallbackInfo info) {
  // data points at a V8Context variable, so the context is read when the call runs.
  auto* context = static_cast<V8Context*>(v8_FunctionCallbackInfo_data(info));
  V8String source = v8_FunctionCallbackInfo_arg_as_str(info, 0);
  // A null isolate with an explicit context. A failed nested program gives null, which is reported
  // below as the text 'null'.
  V8String result = v8_eval_asstr(nullptr, *context, v8_strinfo(source, nullptr));
  v8_destroy_string(source);
  // The outer call's info still works after the nested evaluation.
  V8String again = v8_FunctionCallbackInfo_arg_as_str(info, 0);
  // If the nested call had spoiled info, this throws into the script instead of returning.
  if (again == nullptr) v8_throw_exception(0, u"info lost");
  v8_destroy_string(again);
  v8_FunctionCallbackInfo_return_string(info, result != nullptr ? v8_strinfo(result, nullptr) : u"null");
  v8_destroy_string(result);
}

TEST_F(Engine, CallbacksCanEvaluateAgain) {
  V8Context other = v8_new_context(isolate_);
  // here evaluates in the fixture's context and there in a second context of the same isolate.
  // backHere, registered inside other, points back at the fixture's context.
  ASSERT_EQ(v8_register_native_function(nullptr, nullptr, "here", EvalIn, &context_), 1);
  ASSERT_EQ(v8_register_native_function(nullptr, nullptr, "there", EvalIn, &other), 1);
  ASSERT_EQ(v8_register_native_function(isolate_, other, "backHere", EvalIn, &context_), 1);

  // The nested program sees the x set by the outer one, because both run in the same context.
  EXPECT_EQ(Eval(u"var x = 'outer'; here('x + 1')"), u"outer1") << "re-entering the running context";
  // The second context has its own globals, so its x does not leak into the first, as the next
  // line checks.
  EXPECT_EQ(Eval(u"there('var x = \"inner\"; x')"), u"inner") << "another context";
  EXPECT_EQ(Eval(u"x"), u"outer");
  EXPECT_EQ(Eval(u"there('throw 1')"), u"null") << "a failed nested program";
  // there runs backHere("x") in other. backHere's evaluation in the suspended first context gives
  // null, so it returns the text 'null', which also becomes there's result.
  EXPECT_EQ(Eval(u"there('backHere(\"x\")')"), u"null")
      << "a context suspended below another one's script takes no program";
  // Two levels of re-entry into the running context: the inner here gives 42, which the outer one
  // returns.
  EXPECT_EQ(Eval(u"here('here(\"2 * 21\")')"), u"42");
  // other is destroyed only after the last evaluation that uses it.
  v8_destroy_context(other);
}

void DestroyContextAndIsolate(V8FunctionCallbackInfo info) {
  // data is a two-pointer array: the context to destroy first, then its isolate.
  auto** handles = static_cast<void**>(v8_FunctionCallbackInfo_data(info));
  v8_destroy_context(handles[0]);
  v8_destroy_isolate(handles[1]);  // refused while its script runs
}

// Destroying a context from inside its own script is expected to wait until the script ends, so
// the program still finishes using its variables.
TEST_F(Engine, DestroyingTheRunningContextWaitsForItsScript) {
  // A fresh context keeps the fixture's context_ out of harm; handles also serves as the callback
  // data.
  void* handles[2] = {v8_new_context(isolate_), isolate_};
  ASSERT_EQ(v8_register_native_function(isolate_, handles[0], "destroy", DestroyContextAndIsolate, handles), 1);
  EXPECT_EQ(Take(v8_eval_asstr(isolate_, handles[0], u"var s = 'still '; destroy(); s + 'running'")),
            u"still running");
  // The isolate destruction was refused, so the fixture's context still evaluates.
  EXPECT_EQ(Eval(u"'isolate kept'"), u"isolate kept");
}

TEST_F(Engine, RegistrationNeedsAFunctionANameAndAContext) {
  EXPECT_EQ(v8_register_native_function(nullptr, nullptr, nullptr, ReturnByCase, nullptr), 0);
  EXPECT_EQ(v8_register_native_function(nullptr, nullptr, "f", nullptr, nullptr), 0);
  // Leaving the entered context makes a null-context registration fail; the context is entered
  // again so the fixture stays usable.
  v8_leave_context(context_);
  EXPECT_EQ(v8_register_native_function(nullptr, nullptr, "f", ReturnByCase, nullptr), 0) << "no context entered";
  v8_enter_context(context_);
  // The name is the single narrow byte 0xE9.
  EXPECT_EQ(v8_register_native_function(nullptr, nullptr, "caf\xe9", ReturnByCase, nullptr), 1);
  EXPECT_EQ(Eval(u"typeof caf\u00e9"), u"function") << "names are in the ANSI code page";
}

void NoInfoUse(V8FunctionCallbackInfo) {}

// A pointer that is not a running call's info is refused: readers give 0 or null, and the return
// call does nothing.
TEST_F(Engine, CallInfoFunctionsRefuseAnythingButARunningCall) {
  int fake = 0;
  EXPECT_EQ(v8_FunctionCallbackInfo_arg_count(&fake), 0);
  EXPECT_EQ(v8_FunctionCallbackInfo_data(&fake), nullptr);
  EXPECT_EQ(v8_FunctionCallbackInfo_this(&fake), nullptr);
  EXPECT_EQ(v8_FunctionCallbackInfo_arg_as_str(nullptr, 0), nullptr);
  int32_t v = 3;
  EXPECT_EQ(v8_FunctionCallbackInfo_arg_as_int32(&fake, 0, &v), 0);
  // A refused read leaves the output untouched.
  EXPECT_EQ(v, 3);
  v8_FunctionCallbackInfo_return_int32(&fake, 1);
  // A callback that never touches info still yields undefined.
  ASSERT_EQ(v8_register_native_function(nullptr, nullptr, "noop", NoInfoUse, nullptr), 1);
  EXPECT_EQ(Eval(u"noop()"), u"undefined");
}

}  // namespace
}  // namespace ondrix_test
