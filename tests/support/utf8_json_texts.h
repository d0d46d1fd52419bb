// UTF-8 JSON texts in the scripts authors meet (kanji and kana, Hangul, Chinese, Cyrillic, Latin-1 letters), each
// with a field and the value it holds: the reader's and the plug-in's tests read them under every code page.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct Utf8JsonText {
  const char* what;
  std::u16string json;  // the text; the tests hand over its UTF-8
  std::u16string name;
  std::u16string value;
};

inline const std::vector<Utf8JsonText>& Utf8JsonTexts() {
  static const std::vector<Utf8JsonText> texts = {
      {"Japanese", u"{\"t\":\"日本語のテキスト\",\"u\":\"ok\"}", u"t", u"日本語のテキスト"},
      {"the field after Japanese", u"{\"t\":\"日本語\",\"u\":\"ok\"}", u"u", u"ok"},
      {"Latin-1 letters", u"{\"ville\":\"Orléans\"}", u"ville", u"Orléans"},
      {"a Cyrillic name and value", u"{\"город\":\"Москва\"}", u"город", u"Москва"},
      {"Hangul", u"{\"한\":\"한국어\"}", u"한", u"한국어"},
      {"Chinese", u"{\"中文\":\"中文\"}", u"中文", u"中文"},
      {"kana, one of them escaped, and an escaped quote", u"{\"k\":\"か\\u30AB\\\"\"}", u"k", u"かカ\""},
      {"a string after CJK and a list", u"{\"t\":\"中\",\"n\":[1],\"m\":\"2\"}", u"m", u"2"},
  };
  return texts;
}

}  // namespace test_support
