/*
 * Checks the one-line rendering of texts. Control bytes become escapes, while quotes, backslashes
 * and bytes above 0x7F pass unchanged. Texts longer than kShownWhole are cut to kShownWhenCut
 * bytes with the whole size appended, and sizes read in bytes, KB or MB with one decimal.
 */
#include "host/one_line_text.h"

#include <gtest/gtest.h>

namespace {

TEST(OneLineText, EscapesControlCharactersAndKeepsTheRest) {
  EXPECT_EQ(EscapedOnOneLine("a\nb\r\tc"), "a\\nb\\r\\tc");
  EXPECT_EQ(EscapedOnOneLine(std::string("\0\x01\x1F\x7F", 4)), "\\x00\\x01\\x1F\\x7F");
  EXPECT_EQ(EscapedOnOneLine(R"({"a":"x\"y"} caf)" "\xC3\xA9 \xE9"), R"({"a":"x\"y"} caf)" "\xC3\xA9 \xE9");
}

TEST(OneLineText, CutsALongTextAndGivesItsSize) {
  const std::string whole(kShownWhole, 'x');
  EXPECT_EQ(ShortenedOnOneLine(whole), whole);
  const std::string document = R"({"title":"Field notes","body":")" + std::string(1'782'579, 'w') + "\"}";
  // The size is the whole document's: 31 + 1,782,579 + 2 = 1,782,612 bytes, which divided by
  // 1,048,576 gives 1.7 MB.
  EXPECT_EQ(ShortenedOnOneLine(document), document.substr(0, kShownWhenCut) + "... (1.7 MB)");
  // A character of two bytes across the cut is left out whole, never halved.
  const std::string accented = std::string(kShownWhenCut - 1, 'a') + "\xC3\xA9" + std::string(100, 'b');
  // 161 bytes is the whole text, counting the two bytes of the dropped character.
  EXPECT_EQ(ShortenedOnOneLine(accented), std::string(kShownWhenCut - 1, 'a') + "... (161 bytes)");
  // The lines a long text with line breaks gives stay one.
  EXPECT_EQ(ShortenedOnOneLine(std::string(200, '\n')).find('\n'), std::string::npos);
}

TEST(OneLineText, SizesInBytesKilobytesAndMegabytes) {
  EXPECT_EQ(SizeInBytes(1), "1 byte");
  EXPECT_EQ(SizeInBytes(1023), "1023 bytes");
  EXPECT_EQ(SizeInBytes(1024), "1.0 KB");
  // 12,595 / 1,024 is 12.299..., shown rounded to 12.3 KB.
  EXPECT_EQ(SizeInBytes(12'595), "12.3 KB");
  // 1,048,575 bytes is 1023.999 KB, which rounds to 1024.0, so it is shown as 1.0 MB instead.
  EXPECT_EQ(SizeInBytes(1024 * 1024 - 1), "1.0 MB");
  EXPECT_EQ(SizeInBytes(59'768'832), "57.0 MB");
}

}  // namespace
