/*
 * Tests the JSON reader by parsing UTF-16 texts and comparing what the writer makes of each tree
 * against an expected text, with kRejected standing for a null result. Table-driven cases go
 * through RunCases. Other tests check numbers at full long double precision, escapes and UTF-8
 * bytes widened under each ANSI code page, and the name index of read objects, both under changes
 * and when first used from several threads. Further tests cover the nesting limit and the
 * JSONTestSuite files. On Linux, UnderEachCodePage selects 1252 again when it ends, so tests that
 * follow read under the default page.
 */
#include "json/uQjJSON.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "json_test_support.h"
#include "platform/ansi_codepage.h"
#include "tests/support/floating_point_settings.h"

using json_test::Show;

namespace {

using json_test::kRejected;
using json_test::Read;

// One row of a table: a label for failure messages, the input text, and the text the writer should
// produce from the parsed tree.
struct Case {
  const char* what;
  std::u16string text;
  std::u16string_view expected;  // kRejected when nothing is returned
};

// Both sides go through Show so that a failure prints control and non-ASCII units as escapes.
// EXPECT rather than ASSERT lets every row of a table report, not just the first one that fails.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Show(Read(c.text)), Show(c.expected)) << c.what << ": " << Show(c.text);
  }
}

// The reader is lenient in places: it stops after the first value, accepts missing and trailing
// commas, and splits greedy numbers, so "[1-2]" gives two numbers because '-' cannot continue 1.
// It rejects leading or doubled commas, unquoted or apostrophe names, and literals in any case but
// lower.
TEST(Reader, Structure) {
  RunCases({
      {"empty text", u"", kRejected},
      {"white space only", u" \t\r\n ", kRejected},
      {"bare number", u"5", u"5"},
      {"bare string", u"\"x\"", u"\"x\""},
      {"bare null", u" null", u"null"},
      {"text after the value is ignored", u"{} rest", u"{}"},
      {"extra bracket ignored", u"[1]]", u"[1]"},
      {"second value ignored", u"1 2", u"1"},
      {"missing commas", u"[1 2 3]", u"[1,2,3]"},
      {"commas", u"[1,2,3]", u"[1,2,3]"},
      {"trailing comma", u"[1,2,3,]", u"[1,2,3]"},
      {"empty list", u"[ ]", u"[]"},
      {"leading comma", u"[,1]", kRejected},
      {"double comma", u"[1,,2]", kRejected},
      {"unclosed list", u"[1,2", kRejected},
      {"literals need no separator", u"[truefalse]", u"[true,false]"},
      {"greedy numbers", u"[1-2]", u"[1,-2]"},
      {"literal followed by junk", u"[nullx]", kRejected},
      {"fields without comma", u"{\"a\":1 \"b\":2}", u"{\"a\":1,\"b\":2}"},
      {"trailing comma in object", u"{\"a\":1,}", u"{\"a\":1}"},
      {"empty object", u"{}", u"{}"},
      {"unquoted name", u"{a:1}", kRejected},
      {"apostrophe name", u"{'a':1}", kRejected},
      {"missing colon", u"{\"a\" 1}", kRejected},
      {"missing value", u"{\"a\":}", kRejected},
      {"unclosed object", u"{\"a\":1", kRejected},
      {"repeated names kept in order", u"{\"a\":1,\"a\":2}", u"{\"a\":1,\"a\":2}"},
      {"nested", u"{\"l\":[{\"x\":null},[]],\"o\":{}}", u"{\"l\":[{\"x\":null},[]],\"o\":{}}"},
      {"upper-case literal", u"TRUE", kRejected},
      {"capitalised literal", u"True", kRejected},
      {"upper-case null", u"NULL", kRejected},
      {"literal prefix", u"truex", u"true"},
      {"apostrophe string", u"'a'", kRejected},
  });
}

// Every unit up to U+001F counts as white space, U+0000 included; the first row passes an explicit
// length of 2 so that the null unit stays in the string. U+00A0 and a lone U+FEFF are not skipped,
// so the read fails.
TEST(Reader, WhiteSpaceAndMark) {
  RunCases({
      {"U+0000 is white space", std::u16string(u"\0" u"1", 2), u"1"},
      {"U+001F is white space", u"\x1F" u"1", u"1"},
      {"U+00A0 is not", u"\xA0" u"1", kRejected},
      {"U+FEFF is no white space", u"\xFEFF" u"1", kRejected},
      {"half a mark", u"\xEF\xBB", kRejected},
  });
}

// A UTF-8 byte-order mark is skipped as the running code page widens its bytes, and in the form with U+061F.
TEST(Reader, ByteOrderMarkUnderEveryCodePage) {
  // The mark's three bytes are widened by the page under test, so the mark rows follow that page's
  // widening. Only one leading mark is skipped, which is why two marks are rejected.
  json_test::UnderEachCodePage([](int codePage) {
    // Widening is done inside the callback, after UnderEachCodePage has selected the page.
    const std::u16string mark = platform::WidenAnsi("\xEF\xBB\xBF");
    RunCases({
        {"the mark, widened", mark + u"[1]", u"[1]"},
        {"the mark, then white space", mark + u" \r\n{\"a\":1}", u"{\"a\":1}"},
        {"only the mark", mark, kRejected},
        {"two marks", mark + mark + u"1", kRejected},
        {"the form with U+061F", u"\xEF\xBB\x61F[1]", u"[1]"},
        {"only that form", u"\xEF\xBB\x61F", kRejected},
    });
    // Under 1252 the units U+00EF U+00BB U+00BF are exactly the widened mark and would be skipped.
    // Under any other page they are ordinary units before the value, and the read fails.
    if (codePage != 1252) {
      // Another page widens the bytes otherwise; their 1252 form is then text like any other.
      RunCases({{"the mark as 1252 widens it", u"\xEF\xBB\xBF" u"1", kRejected}});
    }
  });
}

// A number ends at the first unit that cannot continue it, so "1.2.3" reads as 1.2. The range is
// that of long double: 1e400 is kept and written with a capital E. 1e5000 and 1.2e4932 reject the
// whole text, even on a zero mantissa or deep in a list, while 1e-4960 becomes 0. An exponent with
// many leading zeros still reads as 1e1, giving 10.
TEST(Reader, Numbers) {
  RunCases({
      {"plus sign", u"+5", u"5"},
      {"leading zeros", u"007", u"7"},
      {"exponent with plus", u"1E+05", u"100000"},
      {"fraction without integer part", u".5", kRejected},
      {"point without fraction", u"5.", kRejected},
      {"sign alone", u"-", kRejected},
      {"sign at the end of a list", u"[-", kRejected},
      {"exponent without digits", u"1e", kRejected},
      {"exponent sign without digits", u"1e+", kRejected},
      {"second point ends the number", u"1.2.3", u"1.2"},
      {"negative zero", u"-0", u"0"},
      {"beyond double, inside extended", u"1e400", u"1E400"},
      {"exponent of 5000", u"1e5000", kRejected},
      {"exponent of -5000", u"1e-5000", kRejected},
      {"exponent of 5000 on zero", u"0e5000", kRejected},
      {"exponent of 5000 deep in a list", u"[[1],[2,1e5000]]", kRejected},
      {"long exponent", u"1e0000000000000000000000000000001", u"10"},
      {"too small becomes zero", u"1e-4960", u"0"},
      {"beyond extended", u"1.2e4932", kRejected},
      {"beyond extended through digits", u"[" + std::u16string(4940, u'9') + u"]", kRejected},
  });
}

// Values are compared with ==, so each parse must give exactly the long double the literal gives.
// For example, 9007199254740993 is 2^53+1, which a double cannot hold.
TEST(Reader, NumbersAtFullPrecision) {
  struct NumberCase {
    std::u16string text;
    long double value;
  };
  const NumberCase cases[] = {
      {u"0.1", 0.1L},
      {u"-2.5e-3", -2.5e-3L},
      {u"123456789012345678", 123456789012345678.0L},
      {u"12345678901234567890123", 12345678901234567890123.0L},
      {u"0.000000000000000000000000000000123456789012345678901", 0.000000000000000000000000000000123456789012345678901L},
      {u"9007199254740993", 9007199254740993.0L},
      {u"1.18973149535723176502e4932", LDBL_MAX},
      {u"3.3621031431120935063e-4932", LDBL_MIN},
      {u"1e-4940", 1e-4940L},
      {u"00000000000000000000000000001.5", 1.5L},
      {u"1" + std::u16string(300, u'0'), 1e300L},
  };
  for (const NumberCase& c : cases) {
    auto root = TqjJSON::ParseText(c.text);
    ASSERT_NE(root, nullptr) << Show(c.text);
    // The type is checked first so that the static_cast below is valid.
    ASSERT_EQ(root->SelfType(), jsNumber);
    EXPECT_EQ(static_cast<TqjJSONnumber*>(root.get())->GetExtended(), c.value) << Show(c.text);
  }
}

#if defined(_WIN32) && defined(__i386__)
// The reader holds the x87 unit at full precision from a text's first number to its end: under each setting a
// host may leave (the masked ones; unmasked exceptions are the plug-in's entries' to set aside), a text's
// numbers are those of the standard setting, and the host's setting is back afterwards, also when the text is
// rejected after its numbers.
TEST(Reader, NumbersAndTheCallersX87SettingWhateverItIs) {
  // Values whose last bits a 53-bit or 24-bit unit, or another rounding direction, would change.
  const std::u16string numbers = u"[0.1,2.5e-3,123456789.123456789,3.3333333333333333333e-17,1.18973149535723176502e4932]";
  const auto valuesOf = [](const TqjJSONbase* list) {
    std::vector<long double> values;
    for (std::int32_t i = 0; i < list->GetCount(); ++i) {
      values.push_back(static_cast<const TqjJSONnumber*>(list->GetChild(i))->GetExtended());
    }
    return values;
  };
  // The first entry of the host settings serves as the reference; every other masked setting must
  // give these same values.
  std::vector<long double> standard;
  {
    const test_support::ScopedFloatingPointSettings applied(test_support::HostFloatingPointSettings()[0]);
    standard = valuesOf(TqjJSON::ParseText(numbers).get());
  }
  for (const test_support::FloatingPointSettings& setting : test_support::HostFloatingPointSettings()) {
    // The low six bits of the x87 control word are its exception masks. Only settings with all six
    // set are tested; the rest are skipped.
    if ((setting.x87 & 0x3F) != 0x3F) continue;
    std::vector<long double> got;
    bool rejected = false;
    test_support::FloatingPointSettings afterRead{};
    test_support::FloatingPointSettings afterRejection{};
    {
      const test_support::ScopedFloatingPointSettings applied(setting);
      got = valuesOf(TqjJSON::ParseText(numbers).get());
      afterRead = test_support::ReadFloatingPointSettings();
      // This text is rejected after two numbers were read, so the failure path must also put the
      // caller's setting back.
      rejected = TqjJSON::ParseText(u"[0.1,2.5e-3,x]") == nullptr;
      afterRejection = test_support::ReadFloatingPointSettings();
    }
    // The setting is streamed so a failure names the host setting that changed the numbers or was
    // not restored.
    EXPECT_EQ(got, standard) << setting;
    EXPECT_TRUE(rejected);
    EXPECT_EQ(afterRead, setting);
    EXPECT_EQ(afterRejection, setting);
  }
}
#endif

TEST(Reader, Strings) {
  RunCases({
      {"unknown escape vanishes", u"\"a\\xb\"", u"\"ab\""},
      {"escape table", u"\"\\\"\\'\\/\\\\\\b\\f\\n\\r\\t\"", u"\"\\\"'\\/\\\\\\b\\f\\n\\r\\t\""},
      {"\\u with four digits", u"\"\\u0041\"", u"\"A\""},
      {"\\u mixed-case hex", u"\"\\u004a\\u004A\"", u"\"JJ\""},
      {"\\u with fewer digits at the end", u"\"\\u41\"", u"\"A\""},
      {"\\u right before the quote", u"\"\\u\"", kRejected},
      {"\\u with a non-hex digit", u"\"\\u12G4\"", kRejected},
      {"bad \\u deep in a list", u"[1,[2,\"\\u\"]]", kRejected},
      {"bad \\u in a name", u"{\"\\uZZZZ\":1}", kRejected},
      {"\\u0000", u"\"\\u0000\"", u"\"\\u0000\""},
      {"raw line feed and tab kept", u"\"a\nb\tc\"", u"\"a\\nb\\tc\""},
      {"escaped quote does not end the string", u"\"a\\\"b\"", u"\"a\\\"b\""},
      {"unterminated", u"\"abc", kRejected},
      {"ends in a backslash", u"\"abc\\", kRejected},
      {"Latin-1 character that is no UTF-8", u"\"\xE9\"", u"\"\xFFFD\""},
  });
}

// A character escaped gives what its UTF-8 spelling gives, in names and values, whichever code page widened
// the text: the escape never goes through the code page.
TEST(Reader, EscapesAndLiteralsAlikeUnderEveryCodePage) {
  struct EscapeCase {
    const char* what;
    std::string escaped;
    std::string utf8;
    std::u16string text;
  };
  const EscapeCase cases[] = {
      {"capital E acute", "\\u00c9cole", "\xC3\x89" "cole", u"\u00C9cole"},
      {"e acute", "\\u00e9", "\xC3\xA9", u"\u00E9"},
      {"euro sign", "\\u20AC", "\xE2\x82\xAC", u"\u20AC"},
      {"curly quotes", "\\u201cq\\u201d", "\xE2\x80\x9C" "q" "\xE2\x80\x9D", u"\u201Cq\u201D"},
      {"per mille", "\\u2030", "\xE2\x80\xB0", u"\u2030"},
      {"Y diaeresis", "\\u0178", "\xC5\xB8", u"\u0178"},
      {"omega", "\\u03a9", "\xCE\xA9", u"\u03A9"},
      {"Cyrillic zhe", "\\u0416", "\xD0\x96", u"\u0416"},
      {"a surrogate pair is one character", "\\ud83d\\ude00", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a lone high surrogate", "\\ud800", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"a lone low surrogate", "x\\udc00", "x\xED\xB0\x80", u"x\xFFFD\xFFFD\xFFFD"},
      {"a high surrogate before another escape", "\\ud83d\\u0041", "\xED\xA0\xBD" "A", u"\xFFFD\xFFFD\xFFFD" u"A"},
      {"escapes among literal text", "\\u00e9-\xC3\xA9-\\u20ac", "\xC3\xA9-\xC3\xA9-\xE2\x82\xAC", u"\u00E9-\u00E9-\u20AC"},
  };
  json_test::UnderEachCodePage([&](int codePage) {
    for (const EscapeCase& c : cases) {
      // The same text is used as the name and as the value, so both paths of the reader are
      // checked at once.
      const std::u16string expected = u"{\"" + c.text + u"\":\"" + c.text + u"\"}";
      // Both spellings go through the same widening, so the escaped form, all ASCII, and the byte
      // form must meet in one result.
      for (const std::string* spelling : {&c.escaped, &c.utf8}) {
        // The plug-in's way: the host's bytes widened through the code page.
        auto root = TqjJSON::ParseText(platform::WidenAnsi("{\"" + *spelling + "\":\"" + *spelling + "\"}"));
        ASSERT_NE(root, nullptr) << c.what << " under code page " << codePage;
        auto* obj = static_cast<TqjJSONobject*>(root.get());
        EXPECT_EQ(Show(obj->GetNameOf(0)), Show(c.text)) << c.what << " under code page " << codePage;
        EXPECT_EQ(Show(obj->getString(0)), Show(c.text)) << c.what << " under code page " << codePage;
        EXPECT_EQ(Show(TqjJSON::GenerateText(root.get())), Show(expected)) << c.what << " under code page " << codePage;
      }
    }
  });
}

// Two-byte and three-byte UTF-8 sequences, once widened, must come back as the single UTF-16 units
// they encode, in names and values alike.
TEST(Reader, Utf8BytesWidenedThroughTheCodePage) {
  // {"é":"日本","k":"aé"} as UTF-8 bytes, widened one byte per code unit as the plug-in does.
  const std::string utf8 = "{\"\xC3\xA9\":\"\xE6\x97\xA5\xE6\x9C\xAC\",\"k\":\"a\xC3\xA9\"}";
  auto root = TqjJSON::ParseText(platform::WidenAnsi(utf8));
  ASSERT_NE(root, nullptr);
  auto* obj = static_cast<TqjJSONobject*>(root.get());
  EXPECT_EQ(obj->GetNameOf(0), u"\xE9");
  EXPECT_EQ(obj->getString(u"\xE9"), u"\x65E5\x672C");
  EXPECT_EQ(obj->getString(u"k"), u"a\xE9");
}

TEST(Reader, ObjectsKeepAnIndexToTheFirstField) {
  // The name "a" appears twice, so the test shows which occurrence the index keeps.
  auto root = TqjJSON::ParseText(u"{\"a\":1,\"b\":true,\"a\":2}");
  ASSERT_NE(root, nullptr);
  auto* obj = static_cast<TqjJSONobject*>(root.get());
  // Per these checks, the index of a read object gives the first field for a repeated name, and
  // getInt then reads that field's value, 1.
  EXPECT_TRUE(obj->UseHash());
  EXPECT_EQ(obj->GetHashTable().IndexOf(u"a"), 0);
  EXPECT_EQ(obj->GetHashTable().IndexOf(u"b"), 1);
  EXPECT_EQ(obj->getInt(u"a"), 1);
  EXPECT_TRUE(obj->getBoolean(u"b"));
}

// The index as a text: each node's name and level in pre-order, then the answers for a few names.
std::string IndexPicture(const TqjJSONobject& object) {
  // The tree is walked in pre-order until the Bottom sentinel, and each node gives its name and
  // level. Two indexes that hold the same names in a different shape therefore give different
  // pictures.
  const TqjBalTree& tree = object.GetHashTable();
  std::string picture;
  std::function<void(const TqjBalNode*)> walk = [&](const TqjBalNode* node) {
    if (node == tree.Bottom()) return;
    picture += Show(TqjBalTree::Name(node)) + "/" + std::to_string(node->level) + " ";
    walk(tree.Left(node));
    walk(tree.Right(node));
  };
  walk(tree.Root());
  // "renamed" and "new" are included because the change cases below introduce those names.
  for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e", u"renamed", u"new"}) {
    picture += "| " + Show(name) + "=" + std::to_string(object.IndexOfName(name));
  }
  return picture;
}

// A read object leaves its name index for its first use; whatever happens to it before, the index must come
// out as the one an object built field by field (indexing each at once) has after the same changes.
TEST(Reader, ReadObjectsIndexAsObjectsBuiltFieldByField) {
  // "a" appears at positions 1 and 4, so every change must leave the index pointing at the first
  // remaining "a".
  const std::u16string text = u"{\"c\":1,\"a\":2,\"e\":3,\"b\":4,\"a\":5,\"d\":6}";
  using Change = std::function<void(TqjJSONobject&)>;
  auto rename = [](std::int32_t at, const char16_t* name) {
    return [=](TqjJSONobject& o) { static_cast<TqjJSONobjectmethod*>(o.GetChild(at))->SetName(name); };
  };
  const struct {
    const char* what;
    std::vector<Change> changes;
  } cases[] = {
      {"nothing", {}},
      {"a pair renamed", {rename(2, u"renamed")}},
      {"a pair renamed twice", {rename(0, u"x"), rename(0, u"renamed")}},
      {"a pair renamed, then the object freed", {rename(1, u"renamed")}},
      {"a pair replaced", {[](TqjJSONobject& o) { o.SetChild(3, TqjJSONobjectmethod::Generate(u"new", nullptr).release()); }}},
      {"a pair added without the index",
       {[](TqjJSONobject& o) { o.TqjJSONcustomlist::Add(TqjJSONobjectmethod::Generate(u"new", nullptr)); }}},
      {"a field added", {[](TqjJSONobject& o) { o.Add(u"new", 7); }}},
      {"a pair renamed, then a field removed", {rename(2, u"renamed"), [](TqjJSONobject& o) { o.Delete(1); }}},
      {"a pair renamed, then a field added", {rename(4, u"renamed"), [](TqjJSONobject& o) { o.Add(u"b", 8); }}},
  };
  for (const auto& c : cases) {
    auto read = TqjJSON::ParseText(text);
    ASSERT_NE(read, nullptr);
    auto& readObject = static_cast<TqjJSONobject&>(*read);
    // Values are irrelevant here; only the names and their order matter, so every field of the
    // built object holds 0.
    auto built = TqjJSONobject::Generate(true);
    for (const char16_t* name : {u"c", u"a", u"e", u"b", u"a", u"d"}) built->Add(name, 0);
    // Each change is applied to both objects in the same order, so any difference comes from how
    // the read object builds its index later.
    for (const Change& change : c.changes) {
      change(readObject);
      change(*built);
    }
    EXPECT_EQ(IndexPicture(readObject), IndexPicture(*built)) << c.what;
    // Besides the shape, the index's counters must match those of the object built field by field.
    EXPECT_EQ(readObject.GetHashTable().counters(), built->GetHashTable().counters()) << c.what;
  }
}

// Look-ups from several threads at once may all find the index still to be built.
TEST(Reader, FirstLookUpsFromSeveralThreads) {
  std::u16string text = u"{";
  // Field i is named "k" followed by i and holds i, so a correct look-up of a name returns its
  // number as the index.
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) text += u',';
    for (const char ch : "\"k" + std::to_string(i) + "\":" + std::to_string(i)) text += char16_t(ch);
  }
  text += u'}';
  // Each round parses afresh, so all four threads start with an object whose index is not yet
  // built.
  for (int round = 0; round < 20; ++round) {
    auto root = TqjJSON::ParseText(text);
    ASSERT_NE(root, nullptr);
    const auto& object = static_cast<const TqjJSONobject&>(*root);
    std::vector<std::thread> threads;
    // Mismatches are counted in an atomic because all four threads add to it.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // Thread t checks every 97th field from t: thread 1 checks k1, k98, k195, and so on.
        for (int i = t; i < 2000; i += 97) {
          std::u16string name = u"k";
          for (const char ch : std::to_string(i)) name += char16_t(ch);
          if (object.IndexOfName(name) != i) ++wrong;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}

TEST(Reader, NestingLimit) {
  // The text is depth copies of open, then 1, then depth copies of close.
  auto nested = [](int depth, std::u16string_view open, std::u16string_view close) {
    std::u16string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += u"1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  const int limit = TqjJSON::kMaxNesting;
  EXPECT_NE(TqjJSON::ParseText(nested(limit, u"[", u"]")), nullptr);
  // Each {"a":[ repetition opens two levels, so half the limit of them is the deepest accepted,
  // and one more is rejected.
  EXPECT_NE(TqjJSON::ParseText(nested(limit / 2, u"{\"a\":[", u"]}")), nullptr);
  EXPECT_EQ(TqjJSON::ParseText(nested(limit + 1, u"[", u"]")), nullptr);
  EXPECT_EQ(TqjJSON::ParseText(nested(limit / 2 + 1, u"{\"a\":[", u"]}")), nullptr);
  // Far beyond the limit, unclosed and nested forms alike must give null.
  EXPECT_EQ(TqjJSON::ParseText(std::u16string(100000, u'[')), nullptr);
  EXPECT_EQ(TqjJSON::ParseText(nested(100000, u"{\"\":", u"}")), nullptr);
  // The deepest accepted tree is written back and freed like any other.
  auto deep = TqjJSON::ParseText(nested(limit, u"[", u"]"));
  // The deepest accepted tree must write back to exactly the input.
  EXPECT_EQ(TqjJSON::GenerateText(deep.get()), nested(limit, u"[", u"]"));
}

// Files of JSONTestSuite: everything that must be accepted is, and nothing makes the reader crash.
TEST(Reader, JsonTestSuite) {
  // Only y_ files of test_parsing must be accepted. Every other file just has to be read without
  // crashing, and any tree that comes out is written back.
  const auto dir = json_test::TestDataDir() / "jsontestsuite";
  ASSERT_TRUE(std::filesystem::is_directory(dir / "test_parsing")) << dir;
  int accepted = 0;
  int files = 0;
  for (const char* sub : {"test_parsing", "test_transform"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir / sub)) {
      const std::string name = entry.path().filename().string();
      auto root = json_test::ParseFile(entry.path());
      ++files;
      // rfind with position 0 checks that the name starts with y_.
      if (std::string(sub) == "test_parsing" && name.rfind("y_", 0) == 0) {
        EXPECT_NE(root, nullptr) << name;
        ++accepted;
      }
      if (root) TqjJSON::GenerateText(root.get());
    }
  }
  // The counts make the test fail if the directory is empty or only partly there, instead of
  // passing with nothing checked.
  EXPECT_GT(accepted, 90);
  EXPECT_GT(files, 300);
}

}  // namespace
