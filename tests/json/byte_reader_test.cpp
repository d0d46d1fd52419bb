// The reader over the host's bytes (ReadAnsiText) against ParseText of the same bytes widened: the same tree,
// to the last bit, under every code page a test can select; and errors told apart from texts that are not JSON.
#include "json/uQjJSON.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "failing_allocation.h"
#include "json/detail/pool.h"
#include "json_test_support.h"
#include "platform/ansi_codepage.h"
#include "tests/support/tree_difference.h"

namespace {

// Every byte value from 01 to FF but the quotation mark, for the content of a string or a name and for
// the text after a value.
std::string EveryByteButTheQuote() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    if (b != '"') bytes += static_cast<char>(b);
  }
  return bytes;
}

TEST(ByteReader, GivesWhatTheWidenedTextGivesUnderEveryCodePage) {
  const std::string digits19 = "1234567890123456789";
  const std::string every = EveryByteButTheQuote();
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"an object of every kind of value", R"( {"a":1,"b":[true,false,null],"c":{"d":"e"},"f":-0.5e-3} )"},
      {"lenient forms", R"({"a":+007 "b":[1,2,,] "c":[1 2 3,],})"},
      {"lenient lists", "[truefalse,1-2,\"x\"\"y\"]"},
      {"numbers read eight and four digits at a time", "[" + digits19 + "," + digits19 + digits19 + ".5e-7,12345678.87654321]"},
      {"numbers beyond every range", "[1e400,1e-4960,-1e4931]"},
      {"an exponent of 5000", "[1e5000]"},
      {"escapes", R"(["\"\\\/\b\f\n\r\t\'\x", "\u00e9\u20AC", "\ud83d\ude00", "\ud800", "\u41"])"},
      {"a bad escape", R"(["\u12G4"])"},
      {"an escape cut short", R"(["\u"])"},
      {"UTF-8 in strings and names", "{\"\xC3\xA9t\xC3\xA9\":\"\xE2\x82\xAC \xF0\x9F\x98\x80\",\"\xC3\":\"\xE2\x82\"}"},
      {"every byte in a string", "[\"" + every + "\"]"},
      {"every byte in a name", "{\"" + every + "\":1}"},
      {"every byte after a value", "[1]" + every},
      {"a byte above ASCII where a value starts", "[\xE9]"},
      {"a byte above ASCII in a number", "[1\xB2]"},
      {"control bytes as white space", std::string("\x01[\x1F" "1\x0B]", 7)},
      {"the UTF-8 mark", "\xEF\xBB\xBF{\"a\":1}"},
      {"only the mark", "\xEF\xBB\xBF"},
      {"the mark alone before white space", "\xEF\xBB\xBF  "},
      {"half a mark", "\xEF\xBB{}"},
      {"a mark later", " \xEF\xBB\xBF{}"},
      {"empty", ""},
      {"an unterminated string", "{\"a\":\"abc"},
      {"a text ending in a backslash", "[\"a\\"},
      {"deep nesting", std::string(600, '[') + std::string(600, ']')},
      {"long ASCII and non-ASCII strings", "[\"" + std::string(100, 'a') + "\",\"" + std::string(99, 'b') + "\xC3\xA9\"]"},
  };
  for (const int codePage : json_test::CodePagesToRead()) {
    json_test::SelectCodePage(codePage);
    // Under 65001, whose bytes are no units of their own, a UTF-8 text is read from its bytes and gives what its
    // decoded text gives, and any other is read widened: the same trees again.
    ASSERT_TRUE(platform::AnsiBytesRoundTrip() || codePage == 65001) << codePage;
    for (const auto& c : cases) {
      const auto widened = TqjJSON::ParseText(platform::WidenAnsi(c.text));
      const auto direct = TqjJSON::ReadAnsiText(c.text);
      EXPECT_EQ(test_support::TreeDifference(widened.get(), direct.get()), "") << c.what << " under " << codePage;
    }
  }
  json_test::SelectCodePage(1252);
}

TEST(ByteReader, ALackOfMemoryIsThrownNotTakenForNotJson) {
  const std::string text = R"({"a":["x\u00e9",12345678901234567890123,{"b":"c"}],"d":"long enough for a block"})";
  const auto expected = TqjJSON::ReadAnsiText(text);
  ASSERT_NE(expected, nullptr);
  for (long nth = 1;; ++nth) {
    ASSERT_LT(nth, 1000) << "reading never ran through";
    qjpool::RetireThreadChunk();
    const long chunksBefore = failing_allocation::ChunksLive();
    bool threw = false;
    bool fired = false;
    {
      failing_allocation::FailAt failing(nth);
      try {
        const auto root = TqjJSON::ReadAnsiText(text);
        if (!failing.Fired()) {
          EXPECT_EQ(test_support::TreeDifference(root.get(), expected.get()), "");
        }
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      fired = failing.Fired();
    }
    qjpool::RetireThreadChunk();
    EXPECT_LE(failing_allocation::ChunksLive(), chunksBefore) << "allocation " << nth << ": a chunk was left behind";
    if (!fired) break;
    EXPECT_TRUE(threw) << "allocation " << nth << " failed, and the reader did not say so";
  }
}

}  // namespace
