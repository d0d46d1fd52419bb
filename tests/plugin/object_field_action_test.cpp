#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "plugin_fixture.h"
#include "plugin/action_numbers.h"
#include "unicode/utf8.h"

namespace {


class ObjectFieldAction : public PluginTest {
 protected:
  // Runs jx_parsobj into the variable "out"; the result of the call must be true whatever happens.
  void Parse(const std::optional<std::string>& json, const std::string& field) {
    EXPECT_TRUE(Exec(action::kParseObject, {json, field, "out"}));
  }

  // Every branch of the number text: whole, with a fraction at and above 1, below 1, the exponent form, negative.
  // The texts are written with a point; the stored text must hold the locale's separator in its place.
  void ExpectNumbersWithSeparator(char separator) {
    struct Case {
      const char* json;
      const char* stored;
    };
    const Case cases[] = {
        {R"({"f":2.5})", "2.5"},         {R"({"f":0.6})", "0.6"},          {R"({"f":-0.25})", "-0.25"},
        {R"({"f":0.0001})", "0.0001"},   {R"({"f":1.5})", "1.5"},          {R"({"f":123.456})", "123.456"},
        {R"({"f":1.2E-5})", "1.2E-5"},   {R"({"f":-1.25e100})", "-1.25E100"}, {R"({"f":1e-7})", "1E-7"},
        {R"({"f":20})", "20"},           {R"({"f":0.99999999999999999})", "1"},
    };
    for (const Case& c : cases) {
      Parse(c.json, "f");
      std::string expected = c.stored;
      std::replace(expected.begin(), expected.end(), '.', separator);
      EXPECT_EQ(Variable("out"), expected) << c.json;
    }
  }
};

TEST_F(ObjectFieldAction, StoresTheFieldValueAsText) {
  struct Case {
    const char* json;
    const char* field;
    const char* stored;
  };
  const Case cases[] = {
      {R"({"n":42})", "n", "42"},
      {R"({"s":"abc"})", "s", "abc"},
      {R"({"b":true})", "b", "True"},
      {R"({"b":false})", "b", "False"},
      {R"({"z":null})", "z", ""},
      {R"({"l":[1,2]})", "l", ""},
      {R"({"o":{"p":1}})", "o", ""},
      {R"({"f":0.1})", "f", "0.1"},
      {R"({"f":1e20})", "f", "1E20"},
      {R"({"f":-2.5})", "f", "-2.5"},
      {R"({"f":0.00001})", "f", "1E-5"},
      {R"({"f":1234567890123456})", "f", "1.23456789012346E15"},
      {R"({"a":1,"a":2})", "a", "1"},
      {R"({"":5})", "", "5"},
      {"{\"s\":\"caf\xC3\xA9\"}", "s", "caf\xE9"},                // UTF-8 in, ANSI out
      {"{\"caf\xC3\xA9\":1}", "caf\xE9", "1"},                     // names are decoded the same way
      {R"({"s":"tab\there"})", "s", "tab\there"},
  };
  for (const Case& c : cases) {
    Parse(c.json, c.field);
    EXPECT_EQ(Variable("out"), c.stored) << c.json << " field " << c.field;
  }
  EXPECT_TRUE(host_->TakeMessages().empty());
}

TEST_F(ObjectFieldAction, EmptyOrNonJsonTextSaysNotJsonAndSetsNothing) {
  const std::optional<std::string> texts[] = {std::nullopt, "", "not json", "[1,2]", "42", "{\"a\":", "   "};
  for (const auto& text : texts) {
    Parse(text, "a");
    EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"not json"}) << text.value_or("(null slot)");
  }
  EXPECT_FALSE(Variable("out").has_value());
}

TEST_F(ObjectFieldAction, AnAbsentFieldSetsNothingAndSaysNothing) {
  Parse(R"({"n":42})", "N");  // names compare exactly, letter case included
  Parse(R"({"n":42})", "");
  EXPECT_FALSE(Variable("out").has_value());
  EXPECT_TRUE(host_->TakeMessages().empty());
}

// What a call keeps (the text, its document) stays for the next one: texts longer and shorter than the one
// before, and ones of more than 2 MB, must each be read as themselves.
TEST_F(ObjectFieldAction, EachCallReadsItsOwnTextWhateverCameBefore) {
  auto objectOfLength = [](std::size_t length, const std::string& value) {
    const std::string head = R"({"v":")" + value + R"(","pad":")";
    return head + std::string(length - head.size() - 2, 'x') + "\"}";
  };
  const std::pair<std::size_t, const char*> calls[] = {
      {100, "a"}, {5000, "bb"}, {60, "c"}, {3'000'000, "dd"}, {70, "e"}, {3'000'000, "f"}, {2'000'000, "g"}, {50, "h"},
  };
  for (const auto& [length, value] : calls) {
    Parse(objectOfLength(length, value), "v");
    EXPECT_EQ(Variable("out"), value) << "text of " << length << " bytes";
  }
  EXPECT_TRUE(host_->TakeMessages().empty());
}

TEST_F(ObjectFieldAction, NullFieldAndVariableSlotsAreReadAsEmptyTexts) {
  EXPECT_TRUE(Exec(action::kParseObject, {R"({"":7})", std::nullopt, "out"}));
  EXPECT_EQ(Variable("out"), "7");
  EXPECT_TRUE(Exec(action::kParseObject, {R"({"a":1})", "a", std::nullopt}));
  EXPECT_EQ(Variable(""), "1");
}

TEST(ObjectFieldActionUnregistered, RunsWithoutASetVariableCallback) {
  PluginHost host(PluginPath());
  host.CaptureMessageBoxes();
  ParameterSlots slots({R"({"a":1})", "a", "out"});
  EXPECT_TRUE(host.Exec(action::kParseObject, slots));
  EXPECT_TRUE(host.Variables().empty());
}

// The ANSI code pages a test can run the plug-in under, each selected in turn by `select`: Linux switches the
// plug-in's code page through its test hook (1252, its default, is selected again at the end); Windows has the
// system's own, and the win32 suite runs these tests once more under a Russian locale, where it is 1251, and
// under East Asian ones, where it is a double-byte page.
std::vector<int> CodePagesToTry(const PluginHost& host, std::function<void(int)>& select) {
#if defined(_WIN32)
  (void)host;
  select = [](int) {};
  return {static_cast<int>(GetACP())};
#else
  using SetCodePage = bool (*)(int);
  const auto set = reinterpret_cast<SetCodePage>(host.Library().Symbol("quillet_test_set_ansi_code_page"));
  select = [set](int codePage) {
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set(codePage));
  };
  return {1251, 65001, 1252};
#endif
}

// A character escaped and the same character written in UTF-8 come out alike, narrowed to the host's code
// page: under the Linux build "?" where the page lacks the character, one "?" for a surrogate pair, and under
// 65001 the character's UTF-8; Windows narrows such a character by its own rules (a look-alike where it has one:
// omega as "O" under 1252), so the win32 suite expects what the system's conversion makes of the character.
struct EscapeCase {
  const char* escaped;
  const char* utf8;
  std::u16string text;
  const char* in1252;
  const char* in1251;
};

std::string StoredText(const EscapeCase& c, int codePage) {
#if defined(_WIN32)
  (void)codePage;
  const auto* wide = reinterpret_cast<const wchar_t*>(c.text.data());
  const int length = static_cast<int>(c.text.size());
  std::string out(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
#else
  if (codePage == 65001) return unicode::Utf16ToUtf8(c.text);
  return codePage == 1252 ? c.in1252 : c.in1251;
#endif
}

TEST_F(ObjectFieldAction, EscapesAndLiteralsAlikeUnderEveryCodePage) {
  const EscapeCase cases[] = {
      {"\\u00c9cole \\u20ac \\u201cq\\u201d", "\xC3\x89" "cole \xE2\x82\xAC \xE2\x80\x9C" "q" "\xE2\x80\x9D",
       u"\u00C9cole \u20AC \u201Cq\u201D", "\xC9" "cole \x80 \x93q\x94", "?cole \x88 \x93q\x94"},
      {"\\u00e9", "\xC3\xA9", u"\u00E9", "\xE9", "?"},
      {"\\u2030", "\xE2\x80\xB0", u"\u2030", "\x89", "\x89"},
      {"\\u0178", "\xC5\xB8", u"\u0178", "\x9F", "?"},
      {"\\u03A9", "\xCE\xA9", u"\u03A9", "?", "?"},
      {"\\u0416", "\xD0\x96", u"\u0416", "?", "\xC6"},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80", u"\U0001F600", "?", "?"},
      {"\\ud800", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD", "???", "???"},
  };
  std::function<void(int)> select;
  for (const int codePage : CodePagesToTry(*host_, select)) {
    select(codePage);
    for (const EscapeCase& c : cases) {
      for (const char* spelling : {c.escaped, c.utf8}) {
        // An encoded surrogate is no UTF-8: under a double-byte page such a text is read widened, as it always
        // was, and its bytes may pair into other characters there first.
        const bool doubleByte = codePage >= 932 && codePage <= 950;
        if (doubleByte && spelling == c.utf8 && c.text == u"\xFFFD\xFFFD\xFFFD") continue;
        Parse(std::string("{\"v\":\"") + spelling + "\"}", "v");
        EXPECT_EQ(Variable("out"), StoredText(c, codePage)) << spelling << " under " << codePage;
      }
    }
    // Names too: the euro sign is in both pages, at different bytes.
    if (codePage != 1252 && codePage != 1251) continue;
    const std::string euro = codePage == 1252 ? "\x80" : "\x88";
    for (const char* json : {"{\"\\u20ac\":7}", "{\"\xE2\x82\xAC\":7}"}) {
      Parse(json, euro);
      EXPECT_EQ(Variable("out"), "7") << json << " under " << codePage;
    }
  }
  EXPECT_TRUE(host_->TakeMessages().empty());
}

// A text saved as UTF-8 with a byte-order mark, as common Windows editors save it.
TEST_F(ObjectFieldAction, ByteOrderMarkUnderEveryCodePage) {
  std::function<void(int)> select;
  for (const int codePage : CodePagesToTry(*host_, select)) {
    select(codePage);
    Parse("\xEF\xBB\xBF{\"a\":1}", "a");
    EXPECT_EQ(Variable("out"), "1") << "under " << codePage;
    EXPECT_TRUE(host_->TakeMessages().empty()) << "under " << codePage;
    Parse("\xEF\xBB\xBF", "a");
    EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"not json"}) << "only the mark, under " << codePage;
  }
}

#if defined(_WIN32)
// Windows takes the separator from the user's locale when the library starts; the win32 suite runs this test
// a second time under a German locale (see CMakeLists.txt), with QUILLET_EXPECT_DECIMAL_COMMA set.
TEST_F(ObjectFieldAction, NumbersUseTheLocalesDecimalSeparator) {
  ExpectNumbersWithSeparator(std::getenv("QUILLET_EXPECT_DECIMAL_COMMA") != nullptr ? ',' : '.');
}
#else
TEST_F(ObjectFieldAction, NumbersUseTheLocalesDecimalSeparator) {
  using SetSeparator = void (*)(char16_t);
  const auto set = reinterpret_cast<SetSeparator>(host_->Library().Symbol("quillet_test_set_decimal_separator"));
  ASSERT_NE(set, nullptr);
  set(u',');
  ExpectNumbersWithSeparator(',');
  set(u'.');
  ExpectNumbersWithSeparator('.');
}
#endif

}  // namespace
