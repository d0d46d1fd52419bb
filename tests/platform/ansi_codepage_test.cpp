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

// Long texts are widened in blocks where they are ASCII: every byte must still come out as it does alone,
// whatever its place in and around a block.
TEST(AnsiCodePage, LongTextsWidenAsTheirBytesDo) {
  std::u16string unitOf(256, u'\0');
  for (int value = 0; value < 256; ++value) {
    unitOf[std::size_t(value)] = platform::WidenAnsi(std::string(1, static_cast<char>(value)))[0];
  }
  std::string text;
  for (int value = 0; value < 256; ++value) {
    text += std::string(std::size_t(value % 37), 'a');  // ASCII runs of every length up to 36
    text += static_cast<char>(value);
  }
  std::u16string expected;
  for (const char byte : text) expected += unitOf[static_cast<unsigned char>(byte)];
  EXPECT_EQ(platform::WidenAnsi(text), expected);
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

}  // namespace
