// Calls whose text argument arrives as bytes with each byte's UTF-8 form, calls that keep their result as an
// object, and calls with a kept object as their argument.
#include <array>
#include <cstring>
#include <vector>

#include "fixture.h"

namespace {

using namespace ondrix_test;
using Forms = std::array<OndrixByteForm, 256>;

// Packs the given bytes (every call here passes at most three) into a form whose length is their
// count; unused bytes stay zero from the value initialisation.
OndrixByteForm FormOf(std::initializer_list<std::uint8_t> bytes) {
  OndrixByteForm form{};
  form.length = static_cast<std::uint8_t>(bytes.size());
  std::size_t k = 0;
  for (const std::uint8_t b : bytes) form.utf8[k++] = b;
  return form;
}

// Latin-1: each byte is the character of the same number.
Forms Latin1() {
  Forms forms{};
  for (int b = 0; b < 256; ++b) {
    // Below 0x80 a byte is its own one-byte form; above, the two-byte UTF-8 form of the same code
    // point, so 0xE9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    forms[b] = b < 0x80 ? FormOf({std::uint8_t(b)})
                        : FormOf({std::uint8_t(0xC0 | (b >> 6)), std::uint8_t(0x80 | (b & 0x3F))});
  }
  return forms;
}

// Null isolate and context mean the innermost entered ones, here the fixture's; the source is
// copied so c_str() gives a terminated string.
std::optional<std::u16string> CallBytes(std::u16string_view source, std::string_view bytes, const Forms& forms) {
  const std::u16string program(source);
  return Take(ondrix_eval_call_bytes_asstr(nullptr, nullptr, program.c_str(), bytes.data(),
                                           static_cast<int32_t>(bytes.size()), forms.data()));
}

TEST_F(Engine, BytesArriveAsTheCharactersOfTheirForms) {
  const Forms latin1 = Latin1();
  Forms threeBytes = latin1;
  threeBytes[0xE9] = FormOf({0xE2, 0x82, 0xAC});  // the byte E9 stands for the euro sign here
  // Returns the UTF-16 code of each character joined with commas, so the test sees exactly which
  // units each byte became.
  const V8Char* codes = u"(function (t) { var c = []; for (var i = 0; i < t.length; ++i) c.push(t.charCodeAt(i)); "
                        u"return c.join(','); })";
  // The explicit length of 4 keeps the zero byte inside the text.
  EXPECT_EQ(CallBytes(codes, std::string_view("a\0\xE9\xFF", 4), latin1), u"97,0,233,255") << "zero bytes too";
  EXPECT_EQ(CallBytes(codes, "\xE9z", threeBytes), u"8364,122");
  EXPECT_EQ(CallBytes(codes, "", latin1), u"");
  // ASCII goes sixteen bytes at a time: a byte outside it at every place of and around a block.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string bytes(40, 'x');
    bytes[at] = '\xE9';
    std::u16string expected(40, u'x');
    expected[at] = u'\u20ac';
    EXPECT_EQ(CallBytes(u"(function (t) { return t; })", bytes, threeBytes), expected) << "at " << at;
  }
  EXPECT_EQ(CallBytes(u"(function (t) { return JSON.parse(t).a[1]; })", R"({"a":[1,"x\u00e9"]})", latin1), u"x\u00e9");
  const std::u16string program = u"(function (t) { return t; })";
  EXPECT_EQ(Take(ondrix_eval_call_bytes_asstr(nullptr, nullptr, program.c_str(), nullptr, 0, latin1.data())), u"")
      << "null with a length of 0 is the empty text";
}

TEST_F(Engine, BytesCallsRefuseFormsThatAreNotOneCharacter) {
  const Forms latin1 = Latin1();
  const struct {
    const char* what;
    std::uint8_t byte;
    OndrixByteForm form;
  } cases[] = {
      {"an ASCII byte that is not itself", 'a', FormOf({'b'})},
      {"an ASCII byte written in two bytes", 'a', FormOf({0xC1, 0xA1})},
      {"no bytes", 0xE9, OndrixByteForm{0, {0, 0, 0}}},
      {"more than three bytes", 0xE9, OndrixByteForm{4, {0xC3, 0xA9, 0}}},
      {"an overlong form", 0xE9, FormOf({0xE0, 0x83, 0xA9})},
      {"a surrogate", 0xE9, FormOf({0xED, 0xA0, 0x80})},
      {"a lone continuation byte", 0xE9, FormOf({0xA9})},
      {"two characters", 0xE9, FormOf({0xC3, 0xA9, 0x41})},
  };
  for (const auto& c : cases) {
    Forms forms = latin1;
    forms[c.byte] = c.form;
    // One bad form refuses the whole call, whether it belongs to the ASCII byte a or to 0xE9.
    EXPECT_EQ(CallBytes(u"(function (t) { return t; })", "a\xE9", forms), std::nullopt) << c.what;
    // The text "a" holds no 0xE9, yet the cases that break only 0xE9's form still expect nullptr,
    // so the whole table is checked, not only the bytes the text uses.
    V8Object kept = ondrix_eval_call_bytes_asobject(nullptr, nullptr, u"(function (t) { return [t]; })", "a", 1,
                                                    forms.data());
    EXPECT_EQ(kept, nullptr) << c.what;
    // Refusing a table is not reported as running out of memory.
    EXPECT_EQ(ondrix_eval_out_of_memory(), 0) << c.what;
  }
  const V8Char* identity = u"(function (t) { return t; })";
  EXPECT_EQ(Take(ondrix_eval_call_bytes_asstr(nullptr, nullptr, identity, "abc", -1, latin1.data())), std::nullopt)
      << "negative length";
  EXPECT_EQ(Take(ondrix_eval_call_bytes_asstr(nullptr, nullptr, identity, "abc", 3, nullptr)), std::nullopt)
      << "no forms";
}

TEST_F(Engine, AKeptResultServesLaterCalls) {
  const Forms latin1 = Latin1();
  const std::string text = R"({"a":[10,20],"s":"x"})";
  // The parsed value is wrapped in an array because a kept result must be an object; the case
  // below whose text is 5 gives nullptr.
  V8Object kept = ondrix_eval_call_bytes_asobject(nullptr, nullptr, u"(function (t) { return [JSON.parse(t)]; })",
                                                  text.data(), static_cast<int32_t>(text.size()), latin1.data());
  ASSERT_NE(kept, nullptr);
  // Nothing in the context holds it any more: collecting garbage must not take it.
  EXPECT_EQ(Eval(u"Duktape.gc(); 1"), u"1");
  const auto read = [&](const V8Char* source) {
    return Take(ondrix_eval_call_object_asstr(nullptr, nullptr, source, kept));
  };
  EXPECT_EQ(read(u"(function (k) { return k[0].a[1]; })"), u"20");
  EXPECT_EQ(read(u"(function (k) { return k[0].s; })"), u"x");
  // k[0].b is undefined, so indexing it throws and the call gives null.
  EXPECT_EQ(read(u"(function (k) { return k[0].b[0]; })"), std::nullopt) << "a read that throws";
  EXPECT_EQ(read(u"42"), std::nullopt) << "nothing to call";
  v8_destroy_object(kept);

  const struct {
    const char* what;
    const V8Char* source;
    const char* text;
  } none[] = {
      {"a result that is no object", u"(function (t) { return JSON.parse(t); })", "5"},
      {"a function that throws", u"(function (t) { return [JSON.parse(t)]; })", "not json"},
      {"a source that does not compile", u"(function (t) {", "[]"},
  };
  for (const auto& c : none) {
    EXPECT_EQ(ondrix_eval_call_bytes_asobject(nullptr, nullptr, c.source, c.text,
                                              static_cast<int32_t>(std::strlen(c.text)), latin1.data()),
              nullptr)
        << c.what;
  }
  // An object of another isolate is not an argument here.
  V8Isolate other = v8_new_isolate();
  v8_enter_isolate(other);
  V8Context otherContext = v8_new_context(other);
  v8_enter_context(otherContext);
  // Null handles now mean the other isolate and its context, so the kept array belongs to that
  // isolate.
  V8Object foreign = ondrix_eval_call_bytes_asobject(nullptr, nullptr, u"(function (t) { return [t]; })", "x", 1,
                                                     latin1.data());
  ASSERT_NE(foreign, nullptr);
  // Leaving both makes the fixture's isolate and context innermost again before the foreign object
  // is passed in.
  v8_leave_context(otherContext);
  v8_leave_isolate(other);
  EXPECT_EQ(Take(ondrix_eval_call_object_asstr(nullptr, nullptr, u"(function (k) { return k[0]; })", foreign)),
            std::nullopt);
  EXPECT_EQ(Take(ondrix_eval_call_object_asstr(nullptr, nullptr, u"(function (k) { return k; })", nullptr)),
            std::nullopt)
      << "no object";
  v8_destroy_object(foreign);
  v8_destroy_context(otherContext);
  v8_destroy_isolate(other);
}

// What the isolate's heap holds grows by a kept value and falls back once it is let go, so that a caller can
// count what it keeps in the engine.
TEST_F(Engine, HeapBytesCountAKeptValue) {
  const Forms latin1 = Latin1();
  std::string text = "[";
  // Builds [{"k":0},{"k":1},...] with 20000 objects; only the first element has no comma before
  // it.
  for (int i = 0; i < 20000; ++i) text += std::string(i == 0 ? "" : ",") + "{\"k\":" + std::to_string(i) + "}";
  text += "]";
  const int64_t before = ondrix_heap_bytes(nullptr);
  ASSERT_GT(before, 0);
  V8Object kept = ondrix_eval_call_bytes_asobject(nullptr, nullptr, u"(function (t) { return [JSON.parse(t)]; })",
                                                  text.data(), static_cast<int32_t>(text.size()), latin1.data());
  ASSERT_NE(kept, nullptr);
  const int64_t holding = ondrix_heap_bytes(nullptr);
  // At least 32 bytes for each object, 640000 bytes of growth in all.
  EXPECT_GT(holding - before, int64_t(20000) * 32) << "twenty thousand objects";
  v8_destroy_object(kept);
  // With no collection forced, releasing the handle alone must bring the growth below a quarter of
  // what was held.
  EXPECT_LT(ondrix_heap_bytes(nullptr) - before, (holding - before) / 4);
}

}  // namespace
