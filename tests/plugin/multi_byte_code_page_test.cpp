// UTF-8 JSON under a multi-byte ANSI code page, where widening a byte at a time no longer gives the bytes back:
// jx_parsobj reads a UTF-8 text from its bytes and stores its values in the code page, and reads any other text
// (typed in the code page) exactly as before. The win32 suite runs these tests under a Japanese, Chinese, Korean
// and Taiwanese locale (932, 936, 949, 950; see CMakeLists.txt) and skips them under a single-byte page; Linux
// runs them under 65001, the page whose bytes are UTF-8, through its test hook.
#include "plugin_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "plugin/action_numbers.h"
#include "tests/support/utf8_json_texts.h"
#include "unicode/utf8.h"

namespace {

class MultiByteCodePage : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
#if defined(_WIN32)
    codePage_ = static_cast<int>(GetACP());
    // A wine that took no code page from the locale would test the default page again, and pass.
    if (const char* expected = std::getenv("QUILLET_EXPECT_CODE_PAGE")) {
      ASSERT_EQ(codePage_, std::atoi(expected));
    }
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    if (info.MaxCharSize == 1) GTEST_SKIP() << "code page " << codePage_ << " is a single-byte one";
#else
    codePage_ = 65001;
    ASSERT_TRUE(SelectCodePage(codePage_));
#endif
  }

#if !defined(_WIN32)
  void TearDown() override {
    SelectCodePage(1252);
    PluginTest::TearDown();
  }

  bool SelectCodePage(int codePage) {
    using SetCodePage = bool (*)(int);
    const auto set = reinterpret_cast<SetCodePage>(host_->Library().Symbol("quillet_test_set_ansi_code_page"));
    return set != nullptr && set(codePage);
  }
#endif

  // The text in the code page, as the system narrows it (a character the page lacks as the system gives it);
  // 65001's bytes are UTF-8.
  static std::string InCodePage(std::u16string_view text) {
#if defined(_WIN32)
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), bytes, nullptr, nullptr);
    return out;
#else
    return unicode::Utf16ToUtf8(text);
#endif
  }

  // Whether the code page holds every character of the text, so that an author can type it.
  static bool Holds(std::u16string_view text) {
#if defined(_WIN32)
    const std::string bytes = InCodePage(text);
    std::u16string back(bytes.size(), u'\0');
    back.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                             reinterpret_cast<wchar_t*>(back.data()),
                                                             static_cast<int>(back.size()))));
    return back == text;
#else
    (void)text;
    return true;
#endif
  }

  // jx_parsobj into "out": the stored text, or "(not set)", and "not json" when it said so.
  std::string ParseObject(const std::string& json, const std::string& field) {
    host_->SetVariable("out", "(not set)");
    EXPECT_TRUE(Exec(action::kParseObject, {json, field, "out"}));
    const std::vector<std::string> messages = host_->TakeMessages();
    return messages.empty() ? *Variable("out") : "(" + messages.front() + ")";
  }

  std::string Parse(const std::string& json, const std::string& field, const std::string& index) {
    host_->SetVariable("out", "");
    EXPECT_TRUE(Exec(action::kParse, {json, field, index, "out"}));
    return *Variable("out");
  }

  int codePage_ = 0;
};

const std::string kMark = "\xEF\xBB\xBF";

// Each text with and without the mark, read twice (the second time from what was kept), then after another
// text; names are typed by the author in the code page.
TEST_F(MultiByteCodePage, Utf8TextsGiveTheirValuesInTheCodePage) {
  for (const test_support::Utf8JsonText& c : test_support::Utf8JsonTexts()) {
    if (!Holds(c.name)) continue;  // an author under this page cannot type the name
    const std::string utf8 = unicode::Utf16ToUtf8(c.json);
    for (const std::string& json : {utf8, kMark + utf8}) {
      const bool marked = json.size() != utf8.size();
      SCOPED_TRACE(std::string(c.what) + (marked ? " after a mark" : "") + " under " + std::to_string(codePage_));
      EXPECT_EQ(ParseObject(json, InCodePage(c.name)), InCodePage(c.value));
      EXPECT_EQ(ParseObject(json, InCodePage(c.name)), InCodePage(c.value)) << "the same text again";
    }
  }
}

// A text typed in the code page is no UTF-8 and reads as it always did: its bytes widened, a string's
// characters narrowed back and decoded as UTF-8, each byte that starts no UTF-8 character a replacement
// character. What matters most is where its strings end: a trail byte 5C is no backslash there.
TEST_F(MultiByteCodePage, TextsTypedInTheCodePageReadAsBefore) {
  struct Case {
    int codePage;
    const char* what;
    std::string json;
    std::string field;
    std::u16string value;
  };
  const Case cases[] = {
      {932, "Shift-JIS with a trail byte 5C", "{\"t\":\"\x83\x5C\",\"u\":\"ok\"}", "u", u"ok"},
      {932, "Shift-JIS with a trail byte 5C, the value", "{\"t\":\"\x83\x5C\"}", "t", u"\uFFFD\\"},
      {932, "a Shift-JIS name", "{\"\x93\xFA\x96\x7B\":1}", "\x93\xFA\x96\x7B", u"(none)"},
      {932, "a Shift-JIS value", "{\"t\":\"\x93\xFA\x96\x7B\"}", "t", u"\uFFFD\uFFFD\uFFFD{"},
      {936, "GBK", "{\"t\":\"\xD6\xD0\xCE\xC4\",\"u\":\"ok\"}", "t", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {936, "GBK, the field after it", "{\"t\":\"\xD6\xD0\xCE\xC4\",\"u\":\"ok\"}", "u", u"ok"},
      {949, "Korean (UHC)", "{\"t\":\"\xC7\xD1\",\"u\":\"ok\"}", "u", u"ok"},
      {950, "Big5 with a trail byte 5C", "{\"t\":\"\xB3\x5C\",\"u\":\"ok\"}", "u", u"ok"},
      {65001, "a lone continuation byte", "{\"t\":\"a\x80z\"}", "t", u"a\uFFFDz"},
      {65001, "an overlong form", "{\"t\":\"\xC0\xAF\"}", "t", u"\uFFFD\uFFFD"},
      {65001, "an encoded surrogate", "{\"t\":\"\xED\xA0\x80\"}", "t", u"\uFFFD\uFFFD\uFFFD"},
      {65001, "a sequence cut short at the end", "{\"t\":\"\xE4\xB8\xAD\"}\xE4\xB8", "t", u"\u4E2D"},
  };
  for (const Case& c : cases) {
    if (c.codePage != codePage_) continue;
    SCOPED_TRACE(c.what);
    const std::string stored = c.value == u"(none)" ? "(not set)" : InCodePage(c.value);
    EXPECT_EQ(ParseObject(c.json, c.field), stored);
    EXPECT_EQ(ParseObject(c.json, c.field), stored) << "the same text again";
  }
}

// jx_parse widens its text with the code page, as it always did: under a double-byte page a UTF-8 text may
// lose a quote to a lead byte and give nothing, while a text typed in the code page and escapes read right;
// under 65001 widening is UTF-8 decoding, and every text reads right. (The guide's table of accented letters.)
TEST_F(MultiByteCodePage, JxParseReadsTheTextAsTheCodePageWidensIt) {
  ASSERT_TRUE(Exec(action::kInit, {}));
  const std::u16string japanese = u"日本語のテキスト";
  const std::string utf8 = unicode::Utf16ToUtf8(japanese);
  const std::string utf8Json = "{\"t\":[\"" + utf8 + "\"],\"u\":[\"ok\"]}";
  if (codePage_ == 65001) {
    EXPECT_EQ(Parse(utf8Json, "t", "0"), utf8);
  } else {
    EXPECT_NE(Parse(utf8Json, "t", "0"), InCodePage(japanese)) << "a UTF-8 text is not the code page's";
  }
  EXPECT_EQ(ParseObject("{\"t\":\"" + utf8 + "\"}", "t"), InCodePage(japanese));
  if (Holds(japanese)) {
    EXPECT_EQ(Parse("{\"t\":[\"" + InCodePage(japanese) + "\"]}", "t", "0"), InCodePage(japanese));
  }
  EXPECT_EQ(Parse(R"({"t":["\u65e5\u672c"]})", "t", "0"), InCodePage(u"日本"));
  EXPECT_EQ(ParseObject(R"({"t":"\u65e5\u672c"})", "t"), InCodePage(u"日本"));
}

}  // namespace
