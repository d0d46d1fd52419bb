#include "platform/ansi_codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiCodePage, EveryByteRoundTrips) {
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    const std::u16string wide = platform::WidenAnsi(byte);
    ASSERT_EQ(wide.size(), 1u) << "byte " << value;
    EXPECT_EQ(platform::NarrowAnsi(wide), byte) << "byte " << value;
  }
}

TEST(AnsiCodePage, WidensAsCodePage1252) {
  struct Case {
    unsigned char byte;
    char16_t unit;
  };
  // The five bytes 1252 leaves unassigned widen to the C1 control of the same value, as Windows does.
  const Case cases[] = {{0x41, u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
                        {0x90, 0x0090},  {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
                        {0xFF, 0x00FF}, {0x00, 0x0000}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::WidenAnsi(std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.unit))
        << "byte " << int(c.byte);
  }
}

// Long texts are widened many bytes at a time where they are ASCII: every byte, at every offset within such a
// step, next to ASCII and to other bytes, must come out as it does on its own.
TEST(AnsiCodePage, LongTextWidensAsEachByteAlone) {
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    for (int value = 0; value < 256; ++value) {
      bytes += static_cast<char>(value);
      bytes.append(std::size_t((value * 7 + round) % 19), 'x');
    }
  }
  std::u16string expected;
  for (const char byte : bytes) expected += platform::WidenAnsi(std::string(1, byte));
  EXPECT_EQ(platform::WidenAnsi(bytes), expected);
  EXPECT_EQ(platform::WidenAnsi(bytes.substr(3)), expected.substr(3));
}

TEST(AnsiCodePage, CharactersTheCodePageLacksBecomeQuestionMarks) {
  EXPECT_EQ(platform::NarrowAnsi(u"a\u4E2Db\u0416c"), "a?b?c");
  EXPECT_EQ(platform::NarrowAnsi(u"\u20AC\u00E9"), "\x80\xE9");
  EXPECT_EQ(platform::NarrowAnsi(u""), "");
}

TEST(AnsiCodePage, KeepsZeroUnitsInside) {
  const std::string bytes("a\0b", 3);
  EXPECT_EQ(platform::WidenAnsi(bytes), std::u16string(u"a\0b", 3));
  EXPECT_EQ(platform::NarrowAnsi(std::u16string(u"a\0b", 3)), bytes);
}

TEST(AnsiCodePage, AppendNarrowAnsiAppends) {
  std::string out = "ab";
  platform::AppendNarrowAnsi(u"c\u4E2D", out);
  EXPECT_EQ(out, "abc?");
  platform::AppendNarrowAnsi(u"", out);
  EXPECT_EQ(out, "abc?");
}

#if !defined(_WIN32)
TEST(AnsiCodePage, TestsCanSelectCodePage1251) {
  ASSERT_TRUE(platform::SelectAnsiCodePageForTesting(1251));
  EXPECT_EQ(platform::AnsiCodePage(), 1251);
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    EXPECT_EQ(platform::NarrowAnsi(platform::WidenAnsi(byte)), byte) << "byte " << value;
  }
  EXPECT_EQ(platform::WidenAnsi("\xC6\x88\x98\xEF\xBB\xBF"), u"\u0416\u20AC\u0098\u043F\u00BB\u0457");
  EXPECT_EQ(platform::NarrowAnsi(u"\u0416\u00E9\u20AC"), "\xC6?\x88");
  EXPECT_FALSE(platform::SelectAnsiCodePageForTesting(437)) << "a page the build has no table for";
  EXPECT_EQ(platform::AnsiCodePage(), 1251);
  ASSERT_TRUE(platform::SelectAnsiCodePageForTesting(1252));
  EXPECT_EQ(platform::WidenAnsi("\x80"), u"\u20AC");
}
#endif

}  // namespace
