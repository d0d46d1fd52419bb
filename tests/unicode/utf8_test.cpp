/*
 * Holds the UTF-8 conversions to their stated rules. Each decode case gives bytes, the UTF-16
 * expected and whether the bytes are well-formed, and one loop checks Utf8ToUtf16 and
 * IsWellFormedUtf8 on the same case, so the decoder's replacements and the validator's verdict
 * must agree. The other tests cover encoding, with unpaired surrogates replaced, and an exact
 * round trip.
 */
#include "unicode/utf8.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
  const char* description;
  std::string bytes;
  std::u16string expected;
  bool wellFormed;
};

// Whether a text is well-formed decides how the readers take it, so every case is checked both ways.
TEST(Utf8, DecodesWellFormedAndReplacesMalformedInput) {
  // Runs of 17 and 20 ASCII bytes carry the validator past a sixteen-byte block before its fault
  // or sequence. Replacements count maximal subparts: in E0 80 AF the second byte falls outside
  // A0..BF, so E0 alone becomes one U+FFFD, then 80 and AF each another, three in all.
  const DecodeCase cases[] = {
      {"ASCII", "abc", u"abc", true},
      {"empty", "", u"", true},
      {"two-byte", "\xC3\xA9", u"\u00E9", true},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC", true},
      {"four-byte becomes a pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"after a block of ASCII", std::string(20, 'a') + "\xE6\x97\xA5", std::u16string(20, u'a') + u"\u65E5", true},
      {"stray continuation byte", "a\x80z", u"a\uFFFDz", false},
      {"stray continuation byte after a block of ASCII", std::string(17, 'a') + "\x80",
       std::u16string(17, u'a') + u"\uFFFD", false},
      {"lead byte at the end", "a\xC3", u"a\uFFFD", false},
      {"truncated four-byte sequence at the end", "\xF0\x9F\x98", u"\uFFFD", false},
      {"truncated three-byte sequence before ASCII", "\xE2\x82z", u"\uFFFDz", false},
      {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"invalid lead bytes", "\xFE\xFF", u"\uFFFD\uFFFD", false},
      {"Shift-JIS text", "\x83\x5C", u"\uFFFD\\", false},
      {"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(unicode::Utf8ToUtf16(c.bytes), c.expected) << c.description;
    EXPECT_EQ(unicode::IsWellFormedUtf8(c.bytes), c.wellFormed) << c.description;
  }
}

TEST(Utf8, EncodesAndReplacesUnpairedSurrogates) {
  EXPECT_EQ(unicode::Utf16ToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(unicode::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(unicode::Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'x'}), "\xEF\xBF\xBDx");
  // The first D800 has no low unit after it and becomes EF BF BD; the second pairs with DC00 into
  // U+10000, written as four bytes.
  EXPECT_EQ(unicode::Utf16ToUtf8(std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}),
            "\xEF\xBF\xBD\xF0\x90\x80\x80");
}

TEST(Utf8, RoundTripOfWellFormedTextIsExact) {
  const std::u16string text = u"JSON \u00FC\u4E2D\U0001F600 end";
  EXPECT_EQ(unicode::Utf8ToUtf16(unicode::Utf16ToUtf8(text)), text);
}

}  // namespace
