// How host texts are read under each kind of code page: a single-byte page reads every text from its bytes, any
// other reads a UTF-8 text from its bytes and every other text widened, as it always did. The win32 suite runs
// these under a Japanese, Chinese, Korean and Taiwanese locale too (see CMakeLists.txt); Linux selects 65001.
#include "json/host_text_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/uQjJSON.h"
#include "platform/ansi_codepage.h"
#include "tests/support/tree_difference.h"
#include "unicode/utf8.h"

namespace {

// The code pages to read under: Linux selects 1252, 1251 and 65001 through its test hook (1252 again at the
// end); Windows has the system's own.
std::vector<int> CodePages() {
#if defined(_WIN32)
  return {platform::AnsiCodePage()};
#else
  return {1252, 1251, 65001};
#endif
}

void Select(int codePage) {
#if defined(_WIN32)
  (void)codePage;
#else
  ASSERT_TRUE(platform::SelectAnsiCodePageForTesting(codePage));
#endif
}

struct TextCase {
  const char* what;
  std::string text;
};

// Texts that are not UTF-8: code pages' own texts and every kind of malformed sequence, each placed where it
// could change what is read if it were taken for UTF-8 (a trail byte 5C before a quote, a byte before a bracket).
const TextCase kNotUtf8[] = {
    {"Shift-JIS with a trail byte 5C before a quote", "{\"t\":\"\x83\x5C\",\"u\":\"ok\"}"},
    {"Shift-JIS kanji", "{\"\x93\xFA\x96\x7B\":\"\x93\xFA\x96\x7B\"}"},
    {"GBK", "{\"t\":\"\xD6\xD0\xCE\xC4\",\"u\":[\"\xD6\"]}"},
    {"Big5 with a trail byte 5C", "{\"t\":\"\xB3\x5C\",\"u\":1}"},
    {"a lone continuation byte", "{\"a\":\"\x80\",\"b\":\"\xE6\x97\xA5\"}"},
    {"an overlong form", "{\"a\":\"\xC0\xAF\"}"},
    {"an encoded surrogate", "{\"a\":\"\xED\xA0\x80\"}"},
    {"a sequence cut short by the end", "{\"a\":\"\xE6\x97\xA5\"}\xE6\x97"},
    {"a UTF-8 mark before Shift-JIS", "\xEF\xBB\xBF{\"t\":\"\x83\x5C\"}"},
};

TEST(HostTextForm, ChoosesBytesOrWideningUnderAMultiByteCodePage) {
  const TextCase utf8[] = {
      {"ASCII", "{\"a\":1}"},
      {"CJK, kana and Hangul", "{\"t\":\"\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xED\x95\x9C\"}"},
      {"the UTF-8 mark", "\xEF\xBB\xBF{}"},
      {"empty", ""},
  };
  for (const int codePage : CodePages()) {
    Select(codePage);
    const bool singleByte = platform::AnsiBytesRoundTrip();
    for (const TextCase& c : utf8) EXPECT_EQ(HostTextForm(c.text), THostTextForm::Bytes) << c.what << " under " << codePage;
    for (const TextCase& c : kNotUtf8) {
      EXPECT_EQ(HostTextForm(c.text), singleByte ? THostTextForm::Bytes : THostTextForm::Widened)
          << c.what << " under " << codePage;
    }
  }
  Select(1252);
}

// What the reader made of a field of an object, as UTF-16; "(none)" when there is no such object or field.
std::u16string FieldText(const TqjJSONbase* root, std::u16string_view name) {
  if (root == nullptr || root->ValueClass() != TqjValueClass::Object) return u"(none)";
  const TqjJSONbase* value = static_cast<const TqjJSONobject*>(root)->OldGetField(name);
  if (value == nullptr || value->ValueClass() != TqjValueClass::String) return u"(none)";
  return static_cast<const TqjJSONstring*>(value)->GetText().ToUtf16();
}

TEST(HostTextForm, Utf8TextsReadFromTheirBytesUnderAMultiByteCodePage) {
  const struct {
    const char* what;
    std::string text;
    std::u16string name;
    std::u16string value;
  } cases[] = {
      {"Japanese", "{\"t\":\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\",\"u\":\"ok\"}",
       u"t", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8"},
      {"the field after Japanese", "{\"t\":\"\xE6\x97\xA5\xE6\x9C\xAC\",\"u\":\"ok\"}", u"u", u"ok"},
      {"Latin-1 letters", "{\"ville\":\"Orl\xC3\xA9" "ans\"}", u"ville", u"Orl\u00E9ans"},
      {"Cyrillic name and value", "{\"\xD0\xB3\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB4\":\"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\"}",
       u"\u0433\u043E\u0440\u043E\u0434", u"\u041C\u043E\u0441\u043A\u0432\u0430"},
      {"Hangul", "{\"\xED\x95\x9C\":\"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\"}", u"\uD55C", u"\uD55C\uAD6D\uC5B4"},
      {"Chinese after a mark", "\xEF\xBB\xBF{\"\xE4\xB8\xAD\":\"\xE4\xB8\xAD\xE6\x96\x87\"}", u"\u4E2D", u"\u4E2D\u6587"},
      {"kana with escapes", "{\"k\":\"\xE3\x81\x8B\\u30AB\\\"\"}", u"k", u"\u304B\u30AB\""},
  };
  for (const int codePage : CodePages()) {
    Select(codePage);
    for (const auto& c : cases) {
      const auto root = TqjJSON::ReadAnsiText(c.text);
      EXPECT_EQ(FieldText(root.get(), c.name), c.value) << c.what << " under " << codePage;
    }
  }
  Select(1252);
}

// Today's path, exactly: the text widened and read as UTF-16.
TEST(HostTextForm, TextsThatAreNotUtf8ReadWidenedAsBeforeUnderAMultiByteCodePage) {
  for (const int codePage : CodePages()) {
    Select(codePage);
    for (const TextCase& c : kNotUtf8) {
      const auto widened = TqjJSON::ParseText(platform::WidenAnsi(c.text));
      const auto read = TqjJSON::ReadAnsiText(c.text);
      EXPECT_EQ(test_support::TreeDifference(widened.get(), read.get()), "") << c.what << " under " << codePage;
    }
  }
  Select(1252);
}

}  // namespace
