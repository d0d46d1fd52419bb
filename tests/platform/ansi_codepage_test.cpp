#include "platform/ansi_codepage.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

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

// Long texts are widened sixteen bytes at a time where they are ASCII: every byte must still come out as it
// does alone, whatever its place in and around a block, under every page.
TEST(AnsiCodePage, LongTextsWidenAsTheirBytesDo) {
  auto check = [] {
    std::u16string unitOf(256, u'\0');
    for (int value = 0; value < 256; ++value) {
      unitOf[std::size_t(value)] = platform::WidenAnsi(std::string(1, static_cast<char>(value)))[0];
    }
    std::string text;
    for (int value = 0; value < 256; ++value) {
      text += std::string(std::size_t(value % 37), 'a');  // ASCII runs of every length up to 36
      text += static_cast<char>(value);
    }
    for (int value = 255; value >= 0; --value) text += static_cast<char>(value);  // blocks of high bytes alone
    std::u16string expected;
    for (const char byte : text) expected += unitOf[static_cast<unsigned char>(byte)];
    EXPECT_EQ(platform::WidenAnsi(text), expected) << "code page " << platform::AnsiCodePage();
  };
#if defined(_WIN32)
  check();
#else
  for (const int codePage : {1252, 1251}) {
    ASSERT_TRUE(platform::SelectAnsiCodePageForTesting(codePage));
    check();
  }
  platform::SelectAnsiCodePageForTesting(1252);
#endif
}

#if defined(_WIN32)
// Under a single-byte code page the bytes are widened through a table read from the system once: what comes
// out must be what the system's own conversion gives for the whole text.
TEST(AnsiCodePage, WidensAsTheSystemDoes) {
  std::string text;
  for (int value = 0; value < 256; ++value) text += std::string(std::size_t(value % 19), 'q') + char(value);
  std::u16string system(text.size(), u'\0');
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), reinterpret_cast<wchar_t*>(system.data()),
                                int(system.size())),
            int(text.size()));
  EXPECT_EQ(platform::WidenAnsi(text), system) << "code page " << platform::AnsiCodePage();
}
#endif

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
