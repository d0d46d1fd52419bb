// Object handles, property readers, templates with internal fields and methods.
#include <cstdint>
#include <limits>

#include "fixture.h"

namespace ondrix_test {
namespace {

// Defines globals of many kinds, then reads them through the property readers. The int32 and
// uint32 readers take a fallback; the int64 and float readers report success; the string reader
// gives null on failure.
TEST_F(Engine, PropertyReadersConvertAndFallBack) {
  ASSERT_EQ(Eval(u"var i = 42, neg = -7, big = 4294967295, f = 2.5, s = 'txt', digits = '12', nul = null,"
                 u" huge = 1e300, ndash = -1e300, nan = NaN, key\u00e9 = 'accent', zero = 'a\\u0000b';"
                 u" Object.defineProperty(this, 'throws', {get: function () { throw new Error('no'); }});"
                 u" var valueOfThrows = {valueOf: function () { throw 1; }}; 'ok'"),
            u"ok");
  // The global object comes back as a handle that is destroyed at the end.
  V8Object global = v8_global_object(context_);
  ASSERT_NE(global, nullptr);

  struct Int32Case {
    const char16_t* name;
    int32_t expected;
  };
  // big = 4294967295 wraps to -1 and f truncates to 2, while 'txt' and null give 0. An absent
  // property, a throwing getter or a throwing valueOf give the fallback 77.
  for (const auto& c : {Int32Case{u"i", 42}, Int32Case{u"neg", -7}, Int32Case{u"big", -1}, Int32Case{u"f", 2},
                        Int32Case{u"digits", 12}, Int32Case{u"s", 0}, Int32Case{u"nul", 0},
                        Int32Case{u"absent", 77}, Int32Case{u"throws", 77}, Int32Case{u"valueOfThrows", 77}}) {
    EXPECT_EQ(v8_object_get_int32_field(global, c.name, 77), c.expected) << "int32 of " << Ascii(c.name);
  }
  // neg = -7 read as uint32 wraps to 2^32 - 7 = 4294967289.
  EXPECT_EQ(v8_object_get_uint32_field(global, u"neg", 5), 4294967289u);
  EXPECT_EQ(v8_object_get_uint32_field(global, u"absent", 5), 5u);

  struct Int64Case {
    const char16_t* name;
    bool read;
    int64_t expected;
  };
  // The int64 reader is expected to clamp: 1e300 to the int64 maximum, -1e300 to the minimum, and
  // NaN to 0. A failed read returns 0 and leaves value at -99.
  for (const auto& c : {Int64Case{u"big", true, 4294967295}, Int64Case{u"f", true, 2}, Int64Case{u"neg", true, -7},
                        Int64Case{u"huge", true, std::numeric_limits<int64_t>::max()},
                        Int64Case{u"ndash", true, std::numeric_limits<int64_t>::min()},
                        Int64Case{u"nan", true, 0}, Int64Case{u"absent", false, -99},
                        Int64Case{u"throws", false, -99}}) {
    int64_t value = -99;
    EXPECT_EQ(v8_object_get_int64_field(global, c.name, &value), c.read ? 1 : 0);
    EXPECT_EQ(value, c.expected) << "int64 of " << Ascii(c.name);
  }
  double d = -1;
  EXPECT_EQ(v8_object_get_float_field(global, u"f", &d), 1);
  EXPECT_EQ(d, 2.5);
  d = -1;
  EXPECT_EQ(v8_object_get_float_field(global, u"absent", &d), 0);
  EXPECT_EQ(d, -1) << "nothing written for an absent property";

  EXPECT_EQ(Take(v8_object_get_string_field(global, u"s")), u"txt");
  EXPECT_EQ(Take(v8_object_get_string_field(global, u"i")), u"42");
  // null converts to the text 'null' rather than counting as absent.
  EXPECT_EQ(Take(v8_object_get_string_field(global, u"nul")), u"null");
  EXPECT_EQ(Take(v8_object_get_string_field(global, u"key\u00e9")), u"accent");
  // An embedded NUL keeps the full three-unit length.
  EXPECT_EQ(Take(v8_object_get_string_field(global, u"zero")), std::u16string(u"a\0b", 3));
  EXPECT_EQ(Take(v8_object_get_string_field(global, u"absent")), std::nullopt);
  EXPECT_EQ(Take(v8_object_get_string_field(global, u"throws")), std::nullopt);
  // A null name or a null object is refused with null.
  EXPECT_EQ(Take(v8_object_get_string_field(global, nullptr)), std::nullopt);
  EXPECT_EQ(Take(v8_object_get_string_field(nullptr, u"s")), std::nullopt);
  v8_destroy_object(global);
}

TEST_F(Engine, SetObjectStoresOneObjectIntoAnother) {
  V8Object global = v8_global_object(context_);
  // A null isolate gives a template of the fixture's isolate, with no internal fields.
  V8ObjectTemplate templ = v8_new_object_template(nullptr, 0);
  // Made in the entered context, so its prototype is that realm's Object.prototype.
  V8Object made = v8_new_object(nullptr, nullptr, templ, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(v8_set_object(nullptr, nullptr, u"made", global, made), 1);
  EXPECT_EQ(Eval(u"typeof made + ',' + (made instanceof Object) + ',' +"
                 u" (Object.getPrototypeOf(made) === Object.prototype)"),
            u"object,true,true")
      << "made in the entered context's realm";
  EXPECT_EQ(Eval(u"Object.defineProperty(this, 'fixed', {value: 1, writable: false}); fixed"), u"1");
  EXPECT_EQ(v8_set_object(nullptr, nullptr, u"fixed", global, made), 0) << "a refused assignment fails";
  // A null name and, on the next line, a null target are both refused.
  EXPECT_EQ(v8_set_object(nullptr, nullptr, nullptr, global, made), 0);
  EXPECT_EQ(v8_set_object(nullptr, nullptr, u"x", nullptr, made), 0);
  v8_destroy_object(made);
  v8_destroy_object(global);
  v8_destroy_object_template(templ);
}

// The handle is the only host reference to only_here; the collections below must not free it.
TEST_F(Engine, ObjectHandlesKeepTheirObjectsAlive) {
  V8ObjectTemplate templ = v8_new_object_template(isolate_, 1);
  int marker = 0;
  // marker goes into internal field 0 through the last argument of v8_new_object.
  V8Object only_here = v8_new_object(nullptr, nullptr, templ, &marker);
  ASSERT_NE(only_here, nullptr);
  // Lots of garbage and explicit collections: the object is reachable from nowhere in script.
  ASSERT_EQ(Eval(u"for (var k = 0; k < 20000; ++k) { var junk = {k: k, s: 'x' + k}; } Duktape.gc(); Duktape.gc();"
                 u" 'collected'"),
            u"collected");
  // Field 0 still holds the same pointer after two collections.
  EXPECT_EQ(v8_object_get_internal_field(only_here, 0), &marker);

  // Two handles to one object are released independently.
  V8Object first = v8_global_object(context_);
  V8Object second = v8_global_object(context_);
  ASSERT_NE(first, nullptr);
  // Each call gives a separate handle, even for the same object.
  ASSERT_NE(first, second);
  EXPECT_EQ(v8_set_object(nullptr, nullptr, u"kept", first, only_here), 1);
  // After this, only the global property kept reaches the object.
  v8_destroy_object(only_here);
  v8_destroy_object(first);
  ASSERT_EQ(Eval(u"var tag = 'seen'; Duktape.gc(); 'ok'"), u"ok");
  // second still works after first is destroyed.
  EXPECT_EQ(Take(v8_object_get_string_field(second, u"tag")), u"seen");
  EXPECT_EQ(Eval(u"typeof kept"), u"object") << "the script's own reference keeps it";
  v8_destroy_object(second);
  v8_destroy_object_template(templ);
}

TEST_F(Engine, InternalFieldsHoldPointers) {
  V8ObjectTemplate templ = v8_new_object_template(nullptr, 3);
  int a = 1;
  int b = 2;
  V8Object obj = v8_new_object(nullptr, nullptr, templ, &a);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(v8_object_internal_field_count(obj), 3);
  EXPECT_EQ(v8_object_get_internal_field(obj, 0), &a);
  EXPECT_EQ(v8_object_get_internal_field(obj, 1), nullptr) << "fields beyond the first start empty";
  EXPECT_EQ(v8_object_set_internal_field(obj, 2, &b), 1);
  EXPECT_EQ(v8_object_get_internal_field(obj, 2), &b);
  // Valid indexes run from 0 to count - 1. Index 3 and index -1 are refused and write nothing, and
  // reading index 3 gives null.
  EXPECT_EQ(v8_object_set_internal_field(obj, 3, &b), 0) << "out of range";
  EXPECT_EQ(v8_object_set_internal_field(obj, -1, &b), 0);
  EXPECT_EQ(v8_object_get_internal_field(obj, 3), nullptr);

  V8Object global = v8_global_object(context_);
  EXPECT_EQ(v8_object_internal_field_count(global), 0) << "not made from a template";
  // With no fields, every set is refused.
  EXPECT_EQ(v8_object_set_internal_field(global, 0, &a), 0);
  EXPECT_EQ(v8_set_object(nullptr, nullptr, u"holder", global, obj), 1);
  EXPECT_EQ(Eval(u"Object.getOwnPropertyNames(holder).length + Object.getOwnPropertySymbols(holder).length"), u"0")
      << "fields are invisible to script";

  V8ObjectTemplate no_fields = v8_new_object_template(nullptr, 0);
  // With zero fields the pointer passed here is not kept, so field 0 reads null.
  V8Object plain = v8_new_object(nullptr, nullptr, no_fields, &a);
  EXPECT_EQ(v8_object_internal_field_count(plain), 0);
  EXPECT_EQ(v8_object_get_internal_field(plain, 0), nullptr);
  for (V8Object o : {obj, global, plain}) v8_destroy_object(o);
  v8_destroy_object_template(templ);
  v8_destroy_object_template(no_fields);
}

// Returns the receiver's field-0 int plus the offset from the registration data, or -1 when the
// receiver yields no field, as when called without its object.
void ReturnFieldValue(V8FunctionCallbackInfo info) {
  V8Object self = v8_FunctionCallbackInfo_this(info);
  const int* value = static_cast<const int*>(v8_object_get_internal_field(self, 0));
  const int offset = *static_cast<const int*>(v8_FunctionCallbackInfo_data(info));
  v8_FunctionCallbackInfo_return_int32(info, value != nullptr ? *value + offset : -1);
  v8_destroy_object(self);
}

TEST_F(Engine, TemplateMethodsReachTheirObjectAndOutliveTheTemplate) {
  V8ObjectTemplate templ = v8_new_object_template(nullptr, 1);
  int offset = 1000;
  // Added before the object is made, so before gets early.
  ASSERT_EQ(v8_object_template_add_method(nullptr, nullptr, templ, "early", ReturnFieldValue, &offset), 1);
  int seven = 7;
  int eight = 8;
  V8Object before = v8_new_object(nullptr, nullptr, templ, &seven);
  // Added after before was made, so only after gets late.
  ASSERT_EQ(v8_object_template_add_method(nullptr, nullptr, templ, "late", ReturnFieldValue, &offset), 1);
  V8Object after = v8_new_object(nullptr, nullptr, templ, &eight);
  V8Object global = v8_global_object(context_);
  v8_set_object(nullptr, nullptr, u"before", global, before);
  v8_set_object(nullptr, nullptr, u"after", global, after);
  // The template is destroyed before the script calls the methods, and the objects keep them.
  v8_destroy_object_template(templ);

  // 7 + 1000 = 1007 and 8 + 1000 = 1008.
  EXPECT_EQ(Eval(u"before.early() + ',' + typeof before.late + ',' + after.early() + ',' + after.late()"),
            u"1007,undefined,1008,1008")
      << "methods come from the template as it was when the object was made, and stay after it goes";
  // Both objects share one function object for early.
  EXPECT_EQ(Eval(u"before.early === after.early && after.early.name === 'early' &&"
                 u" after.early instanceof Function"),
            u"true");
  EXPECT_EQ(Eval(u"var m = after.early; m()"), u"-1") << "called without its object, the method sees no fields";
  for (V8Object o : {before, after, global}) v8_destroy_object(o);
}

TEST_F(Engine, TemplatesAndObjectsRefuseForeignAndMissingHandles) {
  // A null template is refused.
  EXPECT_EQ(v8_object_template_add_method(nullptr, nullptr, nullptr, "m", ReturnFieldValue, nullptr), 0);
  V8ObjectTemplate templ = v8_new_object_template(nullptr, 1);
  EXPECT_EQ(v8_object_template_add_method(nullptr, nullptr, templ, nullptr, ReturnFieldValue, nullptr), 0);
  EXPECT_EQ(v8_object_template_add_method(nullptr, nullptr, templ, "m", nullptr, nullptr), 0);

  V8Isolate other = v8_new_isolate();
  V8Context other_context = v8_new_context(other);
  EXPECT_EQ(v8_new_object(other, nullptr, templ, nullptr), nullptr) << "template of another isolate";
  EXPECT_EQ(v8_new_object(nullptr, other_context, templ, nullptr), nullptr) << "context of another isolate";
  V8Object foreign = v8_global_object(other_context);
  V8Object global = v8_global_object(context_);
  EXPECT_EQ(v8_set_object(nullptr, nullptr, u"x", global, foreign), 0) << "objects of two isolates";
  v8_destroy_object(foreign);
  v8_destroy_object(global);
  v8_destroy_context(other_context);
  // The other isolate's context is destroyed before the isolate itself.
  v8_destroy_isolate(other);
  v8_destroy_object_template(templ);
}

}  // namespace
}  // namespace ondrix_test
