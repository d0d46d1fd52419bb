#include "host/script_encoding.h"

#include <gtest/gtest.h>

#include "host/host_error.h"
#include "host/host_text.h"
#include "platform/ansi_codepage.h"

namespace {

using namespace std::string_literals;

// A Windows editor's three ways to save "é\r\n😀": ANSI, UTF-8 with its mark, and "Unicode" (UTF-16) in both
// byte orders. Every Unicode form reads as the same UTF-8 text.
TEST(ScriptEncoding, TheMarkSaysHowTheBytesAreRead) {
  struct Case {
    std::string bytes;
    ScriptEncoding encoding;
    std::string text;
    const char* what;
  };
  const std::string unicodeText = "\xC3\xA9\r\n\xF0\x9F\x98\x80";
  const Case cases[] = {
      {"\xE9\r\nx", ScriptEncoding::CodePage, "\xE9\r\nx", "no mark: the code page's bytes, as they are"},
      {"", ScriptEncoding::CodePage, "", "an empty file"},
      {"\xEF\xBB\xBF" + unicodeText, ScriptEncoding::Utf8, unicodeText, "UTF-8 with its mark"},
      {"\xFF\xFE\xE9\0\r\0\n\0\x3D\xD8\x00\xDE"s, ScriptEncoding::Utf8, unicodeText, "UTF-16 LE"},
      {"\xFE\xFF\0\xE9\0\r\0\n\xD8\x3D\xDE\x00"s, ScriptEncoding::Utf8, unicodeText, "UTF-16 BE"},
      {"\xFF\xFE"s, ScriptEncoding::Utf8, "", "UTF-16 with nothing after the mark"},
  };
  for (const Case& c : cases) {
    const ScriptSource source = DecodeScript(c.bytes, "t.script");
    EXPECT_EQ(source.encoding, c.encoding) << c.what;
    EXPECT_EQ(source.text, c.text) << c.what;
  }
}

TEST(ScriptEncoding, RefusesWhatItCannotReadNamingTheEncoding) {
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"\xFF\xFEp\0r"s, "cannot read the script t.script: it is saved as UTF-16 LE and ends in the middle of a "
                        "character (an odd number of bytes): the file is cut short"},
      {"\xFE\xFF\0p\0"s, "cannot read the script t.script: it is saved as UTF-16 BE and ends in the middle of a "
                         "character (an odd number of bytes): the file is cut short"},
      {"\xFF\xFE\0\0p\0\0\0"s, "cannot read the script t.script: it is saved as UTF-32, which quillet-host does "
                               "not read; save it as UTF-8"},
  };
  for (const Case& c : cases) {
    try {
      DecodeScript(c.bytes, "t.script");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const HostError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Under 1252 (the Linux build's page, and the win32 tests' prefix): what the page has is converted, what it
// lacks is '?' (Windows would otherwise write a look-alike, O for Omega), each lacking character named once.
TEST(HostText, UnicodeTextReachesThePlugInInTheCodePage) {
  ASSERT_EQ(platform::AnsiCodePage(), 1252);
  std::vector<char32_t> lacking;
  EXPECT_EQ(HostTextFromUtf8("caf\xC3\xA9 \xE2\x82\xAC", lacking), "caf\xE9 \x80");
  EXPECT_TRUE(lacking.empty());
  EXPECT_EQ(HostTextFromUtf8("\xCE\xA9 \xD0\x96\xCE\xA9 \xF0\x9F\x98\x80 \xC3\xA9", lacking), "? ?? ? \xE9");
  EXPECT_EQ(lacking, (std::vector<char32_t>{0x3A9, 0x416, 0x1F600}));
  EXPECT_EQ(LackingCharacters(lacking),
            "code page 1252 has no U+03A9, U+0416 or U+1F600, so the plug-in gets ? for them");
  EXPECT_EQ(LackingCharacters({0x416}), "code page 1252 has no U+0416, so the plug-in gets ? for it");
  EXPECT_EQ(LackingCharacters({1, 2, 3, 4, 5, 6, 7}),
            "code page 1252 has no U+0001, U+0002, U+0003, U+0004, U+0005 or 2 more, so the plug-in gets ? for them");
}

}  // namespace
