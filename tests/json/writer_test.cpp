/*
 * Checks the text TqjJSON::GenerateText writes for trees built by hand: which values and slots
 * come out, how strings are escaped and how long double numbers are formatted. Table cases build
 * their tree through a lambda, and the written and expected texts both go through json_test::Show
 * before comparing, with the case's label as the message. The round-trip tests feed written or
 * literal text to TqjJSON::ParseText and require writing it again to give the expected text, for
 * texts of widely varying lengths and for each corpus file.
 */
#include "json/uQjJSON.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "json_test_support.h"
#include "platform/ansi_codepage.h"
#include "unicode/utf8.h"

using json_test::Show;

namespace {

std::unique_ptr<TqjJSONbase> Str(std::u16string_view s) { return TqjJSONstring::Generate(s); }

// A list that answers for two elements of its own, whatever it holds.
class TwoOnes : public TqjJSONlist {
 public:
  // Answers two whatever was added, so the output shows the writer walks GetCount and GetChild
  // rather than what Add stored: the case that adds "hidden" expects [1,1].
  std::int32_t GetCount() const override { return 2; }
  TqjJSONbase* GetChild(std::int32_t) const override { return one_.get(); }

 private:
  std::unique_ptr<TqjJSONbase> one_ = TqjJSONnumber::Generate(1);
};

std::u16string Repeated(std::u16string_view piece, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Writer, Values) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<TqjJSONbase>()> make;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"nothing", [] { return nullptr; }, u""},
      {"null", [] { return std::make_unique<TqjJSONnull>(); }, u"null"},
      {"false", [] { return TqjJSONboolean::Generate(false); }, u"false"},
      {"empty list", [] { return TqjJSONlist::Generate(); }, u"[]"},
      {"empty object", [] { return TqjJSONobject::Generate(true); }, u"{}"},
      {"bare base", [] { return std::make_unique<TqjJSONbase>(); }, u""},
      {"bare custom list", [] { return std::make_unique<TqjJSONcustomlist>(); }, u""},
      {"list of scalars",
       [] {
         auto l = TqjJSONlist::Generate();
         l->Add(1);
         l->Add(true);
         l->Add(u"a");
         // A bare TqjJSONbase writes as nothing, which leaves an empty slot after the last comma.
         l->Add(std::make_unique<TqjJSONbase>());
         return l;
       },
       u"[1,true,\"a\",]"},
      {"object",
       [] {
         auto o = TqjJSONobject::Generate(true);
         o->Add(u"a", 1);
         auto l = TqjJSONlist::Generate();
         l->Add(new TqjJSONnull);
         o->Add(u"b", std::move(l));
         return o;
       },
       u"{\"a\":1,\"b\":[null]}"},
      {"quote, backslash and solidus", [] { return Str(u"a\"b\\c/d"); }, u"\"a\\\"b\\\\c\\/d\""},
      {"control characters",
       [] { return Str(u"\t\n\x01\x1F\b\f\r"); }, u"\"\\t\\n\\u0001\\u001F\\b\\f\\r\""},
      {"U+0000 and U+001A", [] { return Str(std::u16string(u"\0\x1A", 2)); }, u"\"\\u0000\\u001A\""},
      {"DEL and non-ASCII unchanged", [] { return Str(u"\x7F\xE9\x65E5"); }, u"\"\x7F\xE9\x65E5\""},
      {"units below U+0100 unchanged", [] { return Str(u"\x80\x9F\xA0\xFF"); }, u"\"\x80\x9F\xA0\xFF\""},
      {"escapes in a text held as UTF-16",
       [] { return Str(u"\x4E2D\t\"/\\\x01"); }, u"\"\x4E2D\\t\\\"\\/\\\\\\u0001\""},
      {"surrogate pair unchanged", [] { return Str(u"\xD83D\xDE00"); }, u"\"\xD83D\xDE00\""},
      {"unpaired surrogates",
       [] { return Str(u"a\xD800" u"b\xDC00\xDC00\xD800\xD800\xDC00\xD83D"); },
       u"\"a\xFFFD" u"b\xFFFD\xFFFD\xFFFD\xD800\xDC00\xFFFD\""},
      {"pair on its own", [] { return TqjJSONobjectmethod::Generate(u"a", TqjJSONnumber::Generate(1)); }, u"\"a\":1"},
      {"name escaped like a string",
       [] {
         auto o = TqjJSONobject::Generate(true);
         o->Add(u"q\"/\n", 1);
         return o;
       },
       u"{\"q\\\"\\/\\n\":1}"},
      {"pair without value",
       [] {
         auto o = TqjJSONobject::Generate(true);
         auto p = std::make_unique<TqjJSONobjectmethod>();
         p->SetName(u"a");
         // The qualified call reaches the base list's Add, so the pair goes in with its name set
         // and no value, and the writer leaves nothing after the colon.
         o->TqjJSONcustomlist::Add(std::move(p));
         return o;
       },
       u"{\"a\":}"},
      {"null element",
       [] {
         auto l = TqjJSONlist::Generate();
         l->Add(1);
         l->Add(0);
         l->Add(2);
         // Clearing the middle child leaves a null slot, which the writer skips without dropping
         // its comma.
         l->SetChild(1, nullptr);
         return l;
       },
       u"[1,,2]"},
      {"derived list written as it answers",
       [] {
         auto l = std::make_unique<TwoOnes>();
         l->Add(u"hidden");
         return l;
       },
       u"[1,1]"},
      {"texts longer than the output's first pieces",
       [] {
         auto l = TqjJSONlist::Generate();
         // 2100 units of text whose 700 newlines each grow to two units, 2800 units written,
         // followed by 300 numbers.
         l->Add(Repeated(u"ab\n", 700));
         for (int i = 0; i < 300; ++i) l->Add(i);
         return l;
       },
       u"[\"" + Repeated(u"ab\\n", 700) + u"\"," + [] {
         std::u16string numbers;
         for (int i = 0; i < 300; ++i) {
           if (i > 0) numbers += u',';
           for (const char c : std::to_string(i)) numbers += char16_t(c);
         }
         return numbers;
       }() + u"]"},
  };
  for (const Case& c : cases) {
    auto value = c.make();
    EXPECT_EQ(Show(TqjJSON::GenerateText(value.get())), Show(c.expected)) << c.what;
  }
}

TEST(Writer, Numbers) {
  struct Case {
    long double value;
    std::u16string expected;
  };
  // Expected forms: integers with no point, minus zero as 0, plain notation down to 0.0001 and up
  // to fifteen digits, otherwise a mantissa, uppercase E and an exponent without a plus sign; at
  // most fifteen significant digits, so 1234567890123456 rounds to 1.23456789012346E15. Values
  // beyond double's range such as 1e400 still print, subnormals like LDBL_MIN / 2 print as 0.
  const Case cases[] = {
      {0, u"0"},
      {-0.0L, u"0"},
      {1, u"1"},
      {-2.5L, u"-2.5"},
      {100, u"100"},
      {0.0001L, u"0.0001"},
      {0.00001L, u"1E-5"},
      {1.5e-10L, u"1.5E-10"},
      {123456789012345.0L, u"123456789012345"},
      {1e15L, u"1E15"},
      {1234567890123456.0L, u"1.23456789012346E15"},
      {1.0L / 3, u"0.333333333333333"},
      {0.1L, u"0.1"},
      {1e400L, u"1E400"},
      {-1e-400L, u"-1E-400"},
      {LDBL_MIN, u"3.36210314311209E-4932"},
      {LDBL_MIN / 2, u"0"},
      {-LDBL_MIN / 1024, u"0"},
      {LDBL_MAX, u"1.18973149535723E4932"},
      {NAN, u"NAN"},
      {-HUGE_VALL, u"-INF"},
  };
  for (const Case& c : cases) {
    auto n = TqjJSONnumber::Generate(c.value);
    EXPECT_EQ(Show(TqjJSON::GenerateText(n.get())), Show(c.expected)) << double(c.value);
  }
}

TEST(Writer, NumbersReadBack) {
  // The parser accepts a plus sign, leading zeros, an exponent and trailing zeros; the writer
  // gives the shortest form, so 1E+05 comes back as 100000 and -0.50 as -0.5.
  const std::u16string_view texts[][2] = {{u"7.0", u"7"}, {u"1E+05", u"100000"}, {u"[+007,-0.50]", u"[7,-0.5]"}};
  for (const auto& t : texts) {
    auto root = TqjJSON::ParseText(t[0]);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(TqjJSON::GenerateText(root.get()), t[1]);
  }
}

// Each corpus file: read, write, read the written text back as the plug-in would get it (UTF-8 bytes
// through the ANSI code page). The trees agree (numbers as far as 15 digits carry them) and the second
// writing is the first one again.
TEST(Writer, TextsOfChangingLengthsOneAfterAnother) {
  // The thread keeps a block of the last text's length for the next one: texts shorter than it, as long,
  // longer (growing from it) and far longer, in turns, each whole and with nothing of the one before.
  for (const std::size_t count : {3000u, 10u, 40000u, 40000u, 7u, 41000u, 300000u, 1u}) {
    std::u16string text = u"[";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) text += u',';
      // String i holds 1 + i % 5 copies of the letter 'a' + i % 26, so i = 7 gives "hhh"; nothing
      // needs escaping, so writing must reproduce the text exactly.
      text += u"\"" + std::u16string(1 + i % 5, char16_t(u'a' + i % 26)) + u"\"";
    }
    text += u']';
    auto root = TqjJSON::ParseText(text);
    ASSERT_NE(root, nullptr);
    // Using == inside EXPECT_TRUE keeps gtest from printing both texts, up to hundreds of
    // thousands of units long, on failure.
    EXPECT_TRUE(TqjJSON::GenerateText(root.get()) == text) << count << " strings";
  }
}

TEST(Writer, CorpusRoundTrips) {
  const auto dir = json_test::TestDataDir() / "corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    auto first = json_test::ParseFile(entry.path());
    ASSERT_NE(first, nullptr) << name;
    const std::u16string written = TqjJSON::GenerateText(first.get());
    auto second = TqjJSON::ParseText(platform::WidenAnsi(unicode::Utf16ToUtf8(written)));
    ASSERT_NE(second, nullptr) << name;
    EXPECT_TRUE(json_test::SameTree(first.get(), second.get(), true)) << name;
    EXPECT_TRUE(TqjJSON::GenerateText(second.get()) == written) << name << ": the second writing differs";
  }
  // Without this an empty corpus folder would pass having checked nothing.
  EXPECT_GE(files, 3);
}

}  // namespace
