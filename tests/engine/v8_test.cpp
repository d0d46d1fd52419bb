/*
 * Tests the Tv8Engine wrappers over the engine library's C interface. ondrix_debug_live_handles
 * and ondrix_debug_entered show how many library handles are open and which isolate and context
 * are entered. The fixture requires no open handle before each test, and neither open handles nor
 * an entered engine after it. The tests follow handle ownership through eval, nested enter and
 * leave, reference-counted Iv8Object wrappers, object templates with internal fields, native
 * functions and their argument readers, and string copying.
 */
#include "engine/v8.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Starts both members at null, so when nothing is entered the result compares equal to a pair of
// value-initialized handles.
std::pair<V8Isolate, V8Context> Entered() {
  std::pair<V8Isolate, V8Context> e{nullptr, nullptr};
  ondrix_debug_entered(&e.first, &e.second);
  return e;
}

// Every test starts and must end with no handle open and nothing entered.
class V8Unit : public ::testing::Test {
 protected:
  void SetUp() override {
    v8_init();
    // A count of 0 here lets each test measure the handles it opens itself.
    ASSERT_EQ(ondrix_debug_live_handles(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(ondrix_debug_live_handles(), 0) << "a handle was not released";
    // Also requires that every enter a test made was matched by a leave.
    EXPECT_EQ(Entered(), std::make_pair(V8Isolate{}, V8Context{}));
  }
};

// A thrown error and a syntax error both give empty text, while empty source gives the text
// "undefined".
TEST_F(V8Unit, EvalGivesTheCompletionTextOrEmptyText) {
  Tv8Engine engine;
  EXPECT_EQ(engine.eval(u"6 * 7"), u"42") << "the engine passes its own handles: no entering needed";
  engine.enter();
  const struct {
    const char* what;
    std::u16string_view code;
    std::u16string_view text;
  } cases[] = {
      {"string", u"'abc'", u"abc"},
      {"zero units kept at full length", u"'a\\u0000b\\u0000'", std::u16string_view(u"a\0b\0", 4)},
      {"lone surrogate", u"'\\uDFFF'", u"\xDFFF"},
      {"thrown error", u"throw new Error('x')", u""},
      {"syntax error", u"var = ;", u""},
      {"empty source", u"", u"undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine.eval(c.code), c.text) << c.what;
  engine.leave();
}

TEST_F(V8Unit, EnterAndLeaveNestAndLeaveNothingBehind) {
  Tv8Engine outer;
  Tv8Engine inner;
  EXPECT_EQ(Entered(), std::make_pair(V8Isolate{}, V8Context{})) << "a new engine is not entered";
  outer.enter();
  const auto outer_entry = Entered();
  EXPECT_NE(outer_entry.first, nullptr);
  EXPECT_NE(outer_entry.second, nullptr);
  inner.enter();
  // Entering the inner engine replaces the entered pair, which is compared against outer_entry
  // after the inner leave.
  EXPECT_NE(Entered(), outer_entry);
  {
    // Templates and instances rely on the entered engine.
    Tv8ObjectTemplate templ(0);
    // The object goes into the inner engine's global only, so only inner sees made.
    inner.GlobalObject()->SetObject(u"made", templ.CreateInstance(nullptr));
  }
  EXPECT_EQ(inner.eval(u"typeof made"), u"object");
  EXPECT_EQ(outer.eval(u"typeof made"), u"undefined");
  inner.leave();
  EXPECT_EQ(Entered(), outer_entry) << "leave undoes exactly its own enter";
  outer.leave();
  // Leaving the isolate before its context would have been refused and left the isolate entered.
  EXPECT_EQ(Entered(), std::make_pair(V8Isolate{}, V8Context{}));
}

// The TearDown checks require the destructor to leave and to release both handles, even though the
// engine is still entered.
TEST_F(V8Unit, DestroyingAnEnteredEngineReleasesEverything) {
  auto engine = std::make_unique<Tv8Engine>();
  engine->enter();
  EXPECT_EQ(ondrix_debug_live_handles(), 2) << "one isolate and one context";
  engine.reset();
}

// Each GlobalObject call makes a new wrapper with its own handle, yet both reach the same script
// global.
TEST_F(V8Unit, EachGlobalObjectReferenceReleasesItsOwnHandleOnce) {
  Tv8Engine engine;
  const int base = ondrix_debug_live_handles();
  Iv8ObjectPtr first = engine.GlobalObject();
  Iv8ObjectPtr second = engine.GlobalObject();
  EXPECT_EQ(ondrix_debug_live_handles(), base + 2) << "two references, two handles";
  EXPECT_NE(first->GetInternalObject(), second->GetInternalObject());
  engine.eval(u"var shared = 'one object'");
  EXPECT_EQ(first->GetStr(u"shared"), u"one object");
  EXPECT_EQ(second->GetStr(u"shared"), u"one object");

  // The copy shares first's wrapper, so that handle closes only when the last reference goes.
  Iv8ObjectPtr copy = first;
  first.reset();
  EXPECT_EQ(ondrix_debug_live_handles(), base + 2) << "the copy still holds the first wrapper";
  copy.reset();
  EXPECT_EQ(ondrix_debug_live_handles(), base + 1);
  EXPECT_EQ(second->GetStr(u"shared"), u"one object") << "the other handle is untouched";
  second.reset();
  EXPECT_EQ(ondrix_debug_live_handles(), base);
}

TEST_F(V8Unit, ObjectReadersPassOnTheLibrarysValues) {
  Tv8Engine engine;
  engine.eval(u"var s = 'text', z = 'a\\u0000b', i = -12, neg = -7, big = Math.pow(2, 40), f = 2.5, o = {s: 1}");
  Iv8ObjectPtr global = engine.GlobalObject();
  EXPECT_EQ(global->GetStr(u"s"), u"text");
  EXPECT_EQ(global->GetStr(u"z"), std::u16string(u"a\0b", 3));
  EXPECT_EQ(global->GetStr(u"absent"), u"") << "no string handle reads as empty text";
  EXPECT_EQ(global->GetInt32(u"i"), -12);
  EXPECT_EQ(global->GetInt32(u"absent"), 0);
  // Reading -7 as unsigned gives 2^32 - 7 = 4294967289.
  EXPECT_EQ(global->GetUInt32(u"neg"), 4294967289u);
  EXPECT_EQ(global->GetInt64(u"big"), int64_t{1} << 40);
  EXPECT_EQ(global->GetInt64(u"absent"), 0) << "nothing written: the wrapper's own zero";
  EXPECT_EQ(global->GetFloat(u"f"), 2.5);
  EXPECT_EQ(global->GetFloat(u"absent"), 0.0);

  const int before = ondrix_debug_live_handles();
  EXPECT_FALSE(global->GetObject(u"o")) << "empty even for an object-valued property";
  EXPECT_FALSE(global->GetObject(u"absent"));
  EXPECT_EQ(ondrix_debug_live_handles(), before) << "GetObject takes no handle";

  // QueryInterface adds a reference, which is released on the next line. Without that release the
  // wrapper and its handle would outlive the test and fail TearDown.
  void* iface = nullptr;
  EXPECT_EQ(global->QueryInterface(IID_Iv8Object, &iface), kInterfaceOk);
  EXPECT_EQ(iface, static_cast<void*>(global.get()));
  global->Release();  // the reference that QueryInterface added
  // Any id other than IID_Iv8Object must be refused and must clear the out pointer.
  const TGUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(global->QueryInterface(other, &iface), kNoInterface);
  EXPECT_EQ(iface, nullptr);
}

// Handed to AddMethod as the method's data; FieldPlusOffset adds offset to the receiver's field.
struct MethodData {
  int offset = 0;
};

// Reads the receiver's field 0 as an int. With value 5 and offset 100 this gives 105; a receiver
// without fields gives -1.
void FieldPlusOffset(V8FunctionCallbackInfo raw) {
  const Tv8CallbackInfo info(raw);
  const auto* value = static_cast<const int*>(info.GetThisInternalField(0));
  const auto* data = static_cast<const MethodData*>(v8_FunctionCallbackInfo_data(raw));
  v8_FunctionCallbackInfo_return_int32(raw, value != nullptr ? *value + data->offset : -1);
}

TEST_F(V8Unit, TemplatesMakeObjectsThatOutliveTheTemplate) {
  Tv8Engine engine;
  engine.enter();
  MethodData data{100};
  int value = 5;
  int other = 6;
  const int base = ondrix_debug_live_handles();
  // Two internal fields. CreateInstance fills field 0 with its argument and leaves field 1 null.
  auto templ = std::make_unique<Tv8ObjectTemplate>(2);
  EXPECT_NE(templ->GetInternalDataPointer(), nullptr);
  EXPECT_TRUE(templ->AddMethod("plus", FieldPlusOffset, &data));
  EXPECT_FALSE(templ->AddMethod("broken", nullptr, nullptr)) << "the library's refusal becomes false";
  Iv8ObjectPtr instance = templ->CreateInstance(&value);
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->GetInternalFieldCount(), 2);
  EXPECT_EQ(instance->GetInternalField(0), &value);
  EXPECT_EQ(instance->GetInternalField(1), nullptr);
  instance->SetInternalField(1, &other);
  EXPECT_EQ(instance->GetInternalField(1), &other);
  engine.GlobalObject()->SetObject(u"inst", instance);

  templ.reset();
  // The count shows the instance keeps its own handle, independent of the template's.
  EXPECT_EQ(ondrix_debug_live_handles(), base + 1) << "the template's handle went, the object's stays";
  EXPECT_EQ(instance->GetInternalField(0), &value);
  EXPECT_EQ(engine.eval(u"inst.plus()"), u"105");
  EXPECT_EQ(engine.eval(u"inst.plus.call({})"), u"-1") << "a receiver without fields";
  instance.reset();
  EXPECT_EQ(engine.eval(u"inst.plus()"), u"105") << "the script's reference keeps the object";
  engine.leave();
}

// Without an entered engine the template gets no library object, so adding a method fails and no
// instance is made.
TEST_F(V8Unit, WithoutAnEnteredEngineTemplatesMakeNothing) {
  Tv8ObjectTemplate templ(1);
  EXPECT_EQ(templ.GetInternalDataPointer(), nullptr);
  EXPECT_FALSE(templ.AddMethod("m", FieldPlusOffset, nullptr));
  EXPECT_FALSE(templ.CreateInstance(nullptr)) << "a null object handle gives an empty reference";
}

// An outside implementation of the interface; SetObject must need nothing but its handle.
class ForeignObject final : public Iv8Object {
 public:
  // Takes ownership of the handle and destroys it when the last reference is released.
  explicit ForeignObject(V8Object handle) : handle_(handle) {}
  ~ForeignObject() { v8_destroy_object(handle_); }

  std::int32_t QueryInterface(const TGUID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  std::int32_t AddRef() override { return ++refs_; }
  // Deletes itself when the count drops to 0, which in turn destroys the handle.
  std::int32_t Release() override {
    const int left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Records the reference count at the moment SetObject asks for the handle. The test expects 2:
  // the caller's reference plus the one SetObject holds.
  V8Object GetInternalObject() override {
    refs_during_call_ = refs_;
    return handle_;
  }
  std::int32_t GetInternalFieldCount() override { return 0; }
  void SetInternalField(std::int32_t, void*) override {}
  void* GetInternalField(std::int32_t) override { return nullptr; }
  void SetObject(std::u16string_view, Iv8ObjectPtr) override {}
  std::u16string GetStr(std::u16string_view) override { return {}; }
  std::int32_t GetInt32(std::u16string_view) override { return 0; }
  std::uint32_t GetUInt32(std::u16string_view) override { return 0; }
  std::int64_t GetInt64(std::u16string_view) override { return 0; }
  double GetFloat(std::u16string_view) override { return 0; }
  Iv8ObjectPtr GetObject(std::u16string_view) override { return nullptr; }

  int refs_during_call_ = 0;

 private:
  V8Object handle_;
  int refs_ = 0;
};

TEST_F(V8Unit, SetObjectTakesAnyImplementationAndHoldsItDuringTheCall) {
  Tv8Engine engine;
  engine.enter();
  // Made directly through the C interface. It is destroyed only after held.reset, so the object's
  // handle goes before its template.
  V8ObjectTemplate raw_template = v8_new_object_template(nullptr, 0);
  auto* foreign = new ForeignObject(v8_new_object(nullptr, nullptr, raw_template, nullptr));
  Iv8ObjectPtr held(foreign);
  engine.GlobalObject()->SetObject(u"foreign", held);
  EXPECT_EQ(foreign->refs_during_call_, 2) << "the caller's reference and the call's own";
  EXPECT_EQ(engine.eval(u"typeof foreign"), u"object");
  held.reset();
  v8_destroy_object_template(raw_template);
  engine.leave();
}

// Every field starts at a value the callback's expected results never use, so a field Describe
// failed to write stands out.
struct CallRecord {
  std::int32_t count = -1;
  std::u16string text;
  std::int32_t i32 = -1, beyond = -1, unreadable = -1;
  std::int64_t i64 = -1;
  double f = -1;
  bool had_receiver = true;
};

// Writes the record before the argument count check. A short call therefore still leaves its
// readings in the record, and then throws a TypeError into the script.
void Describe(V8FunctionCallbackInfo raw) {
  const Tv8CallbackInfo info(raw);
  auto* record = static_cast<CallRecord*>(v8_FunctionCallbackInfo_data(raw));
  record->count = info.ArgCount();
  record->text = info.Arg(0).AsStr();
  record->i32 = info.Arg(1).AsInt32();
  record->i64 = info.Arg(2).AsInt64();
  record->f = info.Arg(3).AsFloat();
  record->beyond = info.Arg(9).AsInt32();
  record->unreadable = info.Arg(4).AsInt32();
  record->had_receiver = static_cast<bool>(info.This());
  if (record->count < 4) v8_throw_exception(V8_TYPE_ERROR, u"no enough parameters!");
}

TEST_F(V8Unit, NativeFunctionsReadTheirCallThroughTheRecords) {
  Tv8Engine engine;
  CallRecord record;
  EXPECT_TRUE(engine.RegisterNativeFunction("describe", Describe, &record));
  // The string '-3' reads as the int -3. 2^60 is a power of two that a double holds exactly, so it
  // arrives whole as an int64. The fifth argument's valueOf throws, which tests the unreadable
  // case.
  EXPECT_EQ(engine.eval(u"describe('a\\u0000b', '-3', Math.pow(2, 60), 0.25, {valueOf: function () { throw 1; }})"),
            u"undefined");
  EXPECT_EQ(record.count, 5);
  EXPECT_EQ(record.text, std::u16string(u"a\0b", 3)) << "zero units reach the text whole";
  EXPECT_EQ(record.i32, -3);
  EXPECT_EQ(record.i64, int64_t{1} << 60);
  EXPECT_EQ(record.f, 0.25);
  EXPECT_EQ(record.beyond, 0) << "an argument that is not there reads as 0";
  EXPECT_EQ(record.unreadable, 0) << "an argument that cannot be read as a number reads as 0";
  EXPECT_FALSE(record.had_receiver) << "a plain call has no receiver object";
  // A single argument fails the count check in Describe.
  EXPECT_EQ(engine.eval(u"try { describe(1); } catch (e) { e.name + ': ' + e.message }"),
            u"TypeError: no enough parameters!");
  EXPECT_FALSE(engine.RegisterNativeFunction("broken", nullptr, nullptr));
}

// V8StringToText overwrites the whole target, so both strings with zero units and an empty string
// replace "previous" completely. Each handle is destroyed to keep the TearDown count at 0.
TEST_F(V8Unit, StringToTextCopiesEveryUnit) {
  Tv8Engine engine;
  std::u16string text = u"previous";
  V8String handle = v8_eval_asstr(nullptr, nullptr, u"1");
  // v8_eval_asstr gives no handle while no engine is entered.
  EXPECT_EQ(handle, nullptr) << "nothing entered";
  engine.enter();
  handle = v8_eval_asstr(nullptr, nullptr, u"'\\u0000x\\u0000'");
  V8StringToText(handle, text);
  EXPECT_EQ(text, std::u16string(u"\0x\0", 3));
  v8_destroy_string(handle);
  handle = v8_eval_asstr(nullptr, nullptr, u"''");
  V8StringToText(handle, text);
  EXPECT_EQ(text, u"");
  v8_destroy_string(handle);
  engine.leave();
}

}  // namespace
