// How host texts are read under each kind of code page: a single-byte page reads every text from its bytes, any
// other reads a UTF-8 text from its bytes and every other text widened, as it always did. The win32 suite runs
// these under a Japanese, Chinese, Korean and Taiwanese locale too (see CMakeLists.txt); Linux selects 65001.
#include "json/host_text_form.h"

#include <gtest/gtest.h>

#include <string>

#include "json/uQjJSON.h"
#include "json_test_support.h"
#include "platform/ansi_codepage.h"
#include "tests/support/tree_difference.h"
#include "tests/support/utf8_json_texts.h"
#include "unicode/utf8.h"

namespace {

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
  for (const int codePage : json_test::CodePagesToRead()) {
    json_test::SelectCodePage(codePage);
    const bool singleByte = platform::AnsiBytesRoundTrip();
    for (const TextCase& c : utf8) {
      EXPECT_EQ(HostTextForm(c.text), THostTextForm::Bytes) << c.what << " under " << codePage;
    }
    for (const TextCase& c : kNotUtf8) {
      EXPECT_EQ(HostTextForm(c.text), singleByte ? THostTextForm::Bytes : THostTextForm::Widened)
          << c.what << " under " << codePage;
    }
  }
  json_test::SelectCodePage(1252);
}

// What the reader made of a field of an object, as UTF-16; "(none)" when there is no such object or field.
std::u16string FieldText(const TqjJSONbase* root, std::u16string_view name) {
  if (root == nullptr || root->ValueClass() != TqjValueClass::Object) return u"(none)";
  const TqjJSONbase* value = static_cast<const TqjJSONobject*>(root)->OldGetField(name);
  if (value == nullptr || value->ValueClass() != TqjValueClass::String) return u"(none)";
  return static_cast<const TqjJSONstring*>(value)->GetText().ToUtf16();
}

TEST(HostTextForm, Utf8TextsReadFromTheirBytesUnderAMultiByteCodePage) {
  for (const int codePage : json_test::CodePagesToRead()) {
    json_test::SelectCodePage(codePage);
    for (const test_support::Utf8JsonText& c : test_support::Utf8JsonTexts()) {
      const std::string utf8 = unicode::Utf16ToUtf8(c.json);
      for (const std::string& text : {utf8, "\xEF\xBB\xBF" + utf8}) {
        const auto root = TqjJSON::ReadAnsiText(text);
        EXPECT_EQ(FieldText(root.get(), c.name), c.value) << c.what << " under " << codePage << ", marked "
                                                          << (text.size() != utf8.size());
      }
    }
  }
  json_test::SelectCodePage(1252);
}

// Today's path, exactly: the text widened and read as UTF-16.
TEST(HostTextForm, TextsThatAreNotUtf8ReadWidenedAsBeforeUnderAMultiByteCodePage) {
  for (const int codePage : json_test::CodePagesToRead()) {
    json_test::SelectCodePage(codePage);
    for (const TextCase& c : kNotUtf8) {
      const auto widened = TqjJSON::ParseText(platform::WidenAnsi(c.text));
      const auto read = TqjJSON::ReadAnsiText(c.text);
      EXPECT_EQ(test_support::TreeDifference(widened.get(), read.get()), "") << c.what << " under " << codePage;
    }
  }
  json_test::SelectCodePage(1252);
}

}  // namespace
