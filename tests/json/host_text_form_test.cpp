// How host texts are read under each kind of code page: a single-byte page reads every text from its bytes, any
// other reads a UTF-8 text from its bytes and every other text widened, as it always did. The win32 suite runs
// these under a Japanese, Chinese, Korean and Taiwanese locale too (see CMakeLists.txt); Linux selects 65001.
#include "json/host_text_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "json/uQjJSON.h"
#include "platform/ansi_codepage.h"
#include "tests/support/tree_difference.h"
#include "unicode/utf8.h"

namespace {

// The code pages to read under: Linux selects 1252, 1251 and 65001 through its test hook (1252 again at the
// end); Windows has the system's own, which must be the one the locale's run names (a wine that took none from
// the locale would read under the default page again, and pass).
std::vector<int> CodePages() {
#if defined(_WIN32)
  if (const char* expected = std::getenv("QUILLET_EXPECT_CODE_PAGE")) {
    EXPECT_EQ(platform::AnsiCodePage(), std::atoi(expected));
  }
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
      {"CJK, kana and Hangul", unicode::Utf16ToUtf8(u"{\"t\":\"日本の한\"}")},
      {"the UTF-8 mark", "\xEF\xBB\xBF{}"},
      {"empty", ""},
  };
  for (const int codePage : CodePages()) {
    Select(codePage);
    const bool singleByte = platform::AnsiBytesRoundTrip();
    for (const TextCase& c : utf8) {
      EXPECT_EQ(HostTextForm(c.text), THostTextForm::Bytes) << c.what << " under " << codePage;
    }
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
    std::u16string text;  // the JSON text, whose UTF-8 the reader is given
    std::u16string name;
    std::u16string value;
  } cases[] = {
      {"Japanese", u"{\"t\":\"日本語のテキスト\",\"u\":\"ok\"}", u"t", u"日本語のテキスト"},
      {"the field after Japanese", u"{\"t\":\"日本語\",\"u\":\"ok\"}", u"u", u"ok"},
      {"Latin-1 letters", u"{\"ville\":\"Orléans\"}", u"ville", u"Orléans"},
      {"a Cyrillic name and value", u"{\"город\":\"Москва\"}", u"город", u"Москва"},
      {"Hangul", u"{\"한\":\"한국어\"}", u"한", u"한국어"},
      {"Chinese after a mark", u"\uFEFF{\"中\":\"中文\"}", u"中", u"中文"},
      {"kana with escapes", u"{\"k\":\"か\\u30AB\\\"\"}", u"k", u"かカ\""},
  };
  for (const int codePage : CodePages()) {
    Select(codePage);
    for (const auto& c : cases) {
      const auto root = TqjJSON::ReadAnsiText(unicode::Utf16ToUtf8(c.text));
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
