// Entering and leaving, null meaning the entered handles, destroying, live-handle counts, deep recursion.

#include <cstdlib>
#include <functional>
#include <vector>

#include "fixture.h"
#include "tests/support/host_sized_stack.h"

namespace ondrix_test {
namespace {

// Reads the innermost entered isolate and context through the debug hook; both stay null when
// nothing is entered.
std::pair<V8Isolate, V8Context> Entered() {
  std::pair<V8Isolate, V8Context> e{nullptr, nullptr};
  ondrix_debug_entered(&e.first, &e.second);
  return e;
}

TEST(Lifecycle, NullMeansTheInnermostEnteredIsolateAndContext) {
  V8Isolate a = v8_new_isolate();
  V8Context a_context = v8_new_context(a);
  V8Isolate b = v8_new_isolate();
  V8Context b_context = v8_new_context(b);
  ASSERT_TRUE(a && a_context && b && b_context);

  // A plain TEST has no fixture, so nothing is entered yet and null handles resolve to nothing.
  EXPECT_EQ(Take(v8_eval_asstr(nullptr, nullptr, u"1")), std::nullopt) << "nothing entered";
  EXPECT_EQ(v8_new_context(nullptr), nullptr);
  EXPECT_EQ(v8_new_object_template(nullptr, 0), nullptr);
  EXPECT_EQ(Take(v8_eval_asstr(a, a_context, u"var name = 'a'; name")), u"a") << "explicit handles need no entry";
  EXPECT_EQ(Take(v8_eval_asstr(b, b_context, u"var name = 'b'; name")), u"b");
  // Explicit handles must belong together: a's isolate with b's context is refused.
  EXPECT_EQ(Take(v8_eval_asstr(a, b_context, u"name")), std::nullopt) << "context of another isolate";

  v8_enter_isolate(a);
  v8_enter_context(a_context);
  EXPECT_EQ(Take(v8_eval_asstr(nullptr, nullptr, u"name")), u"a");
  v8_enter_isolate(b);
  EXPECT_EQ(Take(v8_eval_asstr(nullptr, nullptr, u"name")), std::nullopt)
      << "entered isolate b with entered context of a";
  v8_enter_context(b_context);
  EXPECT_EQ(Take(v8_eval_asstr(nullptr, nullptr, u"name")), u"b");
  EXPECT_EQ(Entered(), std::make_pair(b, b_context));

  // Entries nest: leaving anything but the innermost one is refused.
  v8_leave_isolate(b);
  // The leave of b was refused because b_context, entered after it, is innermost.
  EXPECT_EQ(Entered(), std::make_pair(b, b_context));
  v8_leave_context(b_context);
  v8_leave_isolate(b);
  EXPECT_EQ(Entered(), std::make_pair(a, a_context));
  EXPECT_EQ(Take(v8_eval_asstr(nullptr, nullptr, u"name")), u"a");

  // Destroying an entered isolate drops its entries and those of its contexts.
  v8_enter_isolate(b);
  v8_enter_context(b_context);
  v8_destroy_context(b_context);
  // Destroying b_context drops only its entry, so the innermost pair becomes b with a's context.
  EXPECT_EQ(Entered(), std::make_pair(b, a_context));
  v8_destroy_isolate(b);
  // With b gone, a's entries are innermost again.
  EXPECT_EQ(Entered(), std::make_pair(a, a_context));
  v8_leave_context(a_context);
  v8_leave_isolate(a);
  EXPECT_EQ(Entered(), std::make_pair(V8Isolate{}, V8Context{}));
  v8_destroy_context(a_context);
  v8_destroy_isolate(a);
  EXPECT_EQ(ondrix_debug_live_handles(), 0);
}

TEST(Lifecycle, HandlesLeftOpenWhenTheIsolateGoesBecomeInert) {
  V8Isolate iso = v8_new_isolate();
  V8Context context = v8_new_context(iso);
  V8ObjectTemplate templ = v8_new_object_template(iso, 1);
  int field = 0;
  V8Object obj = v8_new_object(iso, context, templ, &field);
  V8Object global = v8_global_object(context);
  V8String text = v8_eval_asstr(iso, context, u"var n = 5; 'kept text'");
  ASSERT_TRUE(obj && global && text);
  // Six handles: isolate, context, template, object, global object and string.
  EXPECT_EQ(ondrix_debug_live_handles(), 6);

  v8_destroy_isolate(iso);
  EXPECT_EQ(ondrix_debug_live_handles(), 5) << "only the isolate itself went";
  // After the isolate goes these handles still exist, but every call on them gives null or its
  // default.
  EXPECT_EQ(v8_object_get_internal_field(obj, 0), nullptr);
  EXPECT_EQ(v8_object_get_int32_field(global, u"n", -1), -1);
  EXPECT_EQ(v8_global_object(context), nullptr);
  EXPECT_EQ(v8_new_object(nullptr, nullptr, templ, nullptr), nullptr);
  EXPECT_EQ(Take(text), u"kept text") << "strings own their text";
  v8_destroy_object(obj);
  v8_destroy_object(global);
  v8_destroy_object_template(templ);
  v8_destroy_context(context);
  EXPECT_EQ(ondrix_debug_live_handles(), 0);
}

TEST(Lifecycle, NullAndUnknownHandlesAreHarmless) {
  v8_enter_isolate(nullptr);
  v8_enter_context(nullptr);
  EXPECT_EQ(Entered(), std::make_pair(V8Isolate{}, V8Context{}));
  v8_leave_isolate(nullptr);
  v8_leave_context(nullptr);
  v8_destroy_isolate(nullptr);
  v8_destroy_context(nullptr);
  v8_destroy_object(nullptr);
  v8_destroy_object_template(nullptr);
  v8_destroy_string(nullptr);
  int32_t length = -1;
  EXPECT_EQ(v8_strinfo(nullptr, &length), nullptr);
  // A null string reports length 0 and no units.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(v8_global_object(nullptr), nullptr);
  EXPECT_EQ(v8_object_internal_field_count(nullptr), 0);
  EXPECT_EQ(v8_object_get_int32_field(nullptr, u"x", 9), 9);
  int64_t wide = 4;
  EXPECT_EQ(v8_object_get_int64_field(nullptr, u"x", &wide), 0);
  // The out value is left alone when the read fails.
  EXPECT_EQ(wide, 4);
  EXPECT_EQ(ondrix_heap_bytes(nullptr), -1) << "no isolate entered";
}


// Native callback for recurse(): it evaluates recurse() again, nesting one more evaluation on the
// native stack each time; when the nested evaluation gives nothing it throws, so the failure
// climbs back through every level to the outermost try.
void Recurse(V8FunctionCallbackInfo) {
  V8String result = v8_eval_asstr(nullptr, nullptr, u"recurse()");
  if (result == nullptr) v8_throw_exception(1, u"nested evaluation failed");
  // Also reached with a null result, which v8_destroy_string accepts.
  v8_destroy_string(result);
}

TEST(Lifecycle, DeepRecursionIsACatchableErrorOnASmallStack) {
  struct Case {
    const char* what;
    std::u16string source;
    std::optional<std::u16string> result;
  };
  // An array nesting 20000 deep, never closed.
  const std::u16string opens(20000, u'[');
  // 1 wrapped in 20000 parentheses; this source gives null rather than a caught error.
  const std::u16string parens = std::u16string(20000, u'(') + u"1" + std::u16string(20000, u')');
  std::u16string functions;
  // 2400 nested function declarations, closed by 2400 braces.
  for (int i = 0; i < 2400; ++i) functions += u"function f() {";
  functions += std::u16string(2400, u'}');
  std::u16string few_functions;
  for (int i = 0; i < 100; ++i) few_functions += u"function f() {";
  few_functions += std::u16string(100, u'}') + u" 'compiled'";
  std::u16string groups;
  // 20000 nested non-capturing groups, each holding an a.
  for (int i = 0; i < 20000; ++i) groups += u"(?:a";
  groups += std::u16string(20000, u')');
  std::vector<Case> cases = {
      {"script recursion", u"function f(n) { return n === 0 ? 0 : 1 + f(n - 1); } try { f(1e6); } catch (e) { e.name }",
       u"RangeError"},
      {"recursion through native calls",
       u"function g(n) { return n ? [n].map(function () { return g(n - 1); })[0] : 0; }"
       u" try { g(1e6); } catch (e) { e.name }",
       u"RangeError"},
      {"recursion through getters",
       u"var o = {}; Object.defineProperty(o, 'p', {get: function () { return o.p; }});"
       u" try { o.p; } catch (e) { e.name }",
       u"RangeError"},
      {"deep JSON", u"try { JSON.parse('" + opens + u"'); } catch (e) { e.name }", u"RangeError"},
      {"deep JSON output",
       u"var a = []; for (var i = 0; i < 100000; ++i) a = [a]; try { JSON.stringify(a); } catch (e) { e.name }",
       u"RangeError"},
      {"deep source", parens, std::nullopt},
      {"deeply nested functions, within the compiler's level count but not within 1 MB", functions,
       std::nullopt},
      {"moderately nested functions", few_functions, u"compiled"},
      {"deep regular expression", u"try { new RegExp('" + groups + u"').test('a'); } catch (e) { e.name }",
       u"RangeError"},
      {"recursion through our own callback", u"try { recurse(); } catch (e) { e.name }", u"RangeError"},
      {"still working afterwards", u"'alive'", u"alive"},
  };
  std::vector<std::optional<std::u16string>> results;
  // The engine is made, used and released inside the lambda; results are collected there and
  // compared after it returns.
  test_support::OnHostSizedStack([&] {
    V8Isolate iso = v8_new_isolate();
    V8Context context = v8_new_context(iso);
    v8_enter_isolate(iso);
    v8_enter_context(context);
    // Null handles register recurse in the context just entered.
    v8_register_native_function(nullptr, nullptr, "recurse", Recurse, nullptr);
    // Cases run in order in the one context, so the last checks that it still works after every
    // overflow.
    for (const auto& c : cases) results.push_back(Take(v8_eval_asstr(nullptr, nullptr, c.source.c_str())));
    v8_leave_context(context);
    v8_leave_isolate(iso);
    v8_destroy_context(context);
    v8_destroy_isolate(iso);
  });
  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(results[i], cases[i].result) << cases[i].what;
  EXPECT_EQ(ondrix_debug_live_handles(), 0);
}

#if !defined(_WIN32)
// At exit a thread's thread_local objects go before the static ones; a plug-in that keeps its engine until it
// is unloaded releases it after the thread's own state is gone. (Windows detaches a DLL, static destructors
// and all, before the engine library it imports, so there the engine goes first.)
V8Isolate g_exit_isolate = nullptr;
V8Context g_exit_context = nullptr;

// Destroys the context, then the isolate, and reports through the exit code: 0 only when no handle
// is live and nothing is entered; std::_Exit ends the process without running further handlers.
void ReleaseEngineAtExit() {
  v8_destroy_context(g_exit_context);
  v8_destroy_isolate(g_exit_isolate);
  const auto entered = Entered();
  std::_Exit(ondrix_debug_live_handles() == 0 && entered.first == nullptr && entered.second == nullptr ? 0 : 1);
}

void EndWithAnEnteredEngine() {
  g_exit_isolate = v8_new_isolate();
  g_exit_context = v8_new_context(g_exit_isolate);
  v8_enter_isolate(g_exit_isolate);
  v8_enter_context(g_exit_context);
  // Registered after the engine is made and entered, so the handler finds it still entered when
  // exit runs it.
  std::atexit(ReleaseEngineAtExit);
  // The status 0 here is replaced by the one the handler passes to std::_Exit.
  std::exit(0);
}

TEST(Lifecycle, AnEngineReleasedAtProcessExitAfterTheThreadsOwnState) {
  // EXPECT_EXIT runs the call in a child process and requires exit code 0, with no output to
  // match.
  EXPECT_EXIT(EndWithAnEnteredEngine(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace ondrix_test
