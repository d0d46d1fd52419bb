// The reader and the writer pass plain text several code units at a time (string contents, white space,
// digits) and fall back to one unit at a time near what needs care. These cases put that unit at every
// offset of a block, so that a unit missed or misplaced at a block's edge shows.
#include "json/uQjJSON.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "json_test_support.h"

using json_test::Show;

namespace {

constexpr std::size_t kLongest = 19;  // past two blocks of eight units

using json_test::Read;

TEST(BlockScanning, StringContentsWithOneSpecialUnitAnywhere) {
  struct Special {
    const char* what;
    std::u16string raw;      // as it stands in the text
    std::u16string written;  // as the writer gives back what the reader made of it
  };
  const Special specials[] = {
      {"escaped quote", u"\\\"", u"\\\""},
      {"escaped backslash", u"\\\\", u"\\\\"},
      {"unknown escape", u"\\x", u""},
      {"\\u escape", u"\\u0041", u"A"},
      {"UTF-8 bytes widened through code page 1252", u"\xC3\xA9", u"\xE9"},
      {"solidus, escaped by the writer", u"/", u"\\/"},
      {"tab, escaped by the writer", u"\t", u"\\t"},
  };
  for (const Special& s : specials) {
    for (std::size_t length = 0; length <= kLongest; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::u16string before(at, u'a');
        const std::u16string after(length - at, u'b');
        const std::u16string text = u"\"" + before + s.raw + after + u"\"";
        EXPECT_EQ(Show(Read(text)), Show(u"\"" + before + s.written + after + u"\"")) << s.what << ": " << Show(text);
      }
    }
  }
}

TEST(BlockScanning, UnterminatedStringsOfEveryLength) {
  for (std::size_t length = 0; length <= kLongest; ++length) {
    const std::u16string text = u"[\"" + std::u16string(length, u'a');
    EXPECT_EQ(TqjJSON::ParseText(text), nullptr) << Show(text);
    EXPECT_EQ(TqjJSON::ParseText(text + u"\\"), nullptr) << Show(text) << " ending in a backslash";
  }
}

TEST(BlockScanning, WhiteSpaceRunsOfEveryLength) {
  for (std::size_t n = 0; n <= kLongest; ++n) {
    const std::u16string blank = std::u16string(n / 2, u' ') + std::u16string(n - n / 2, u'\n');
    EXPECT_EQ(Show(Read(blank + u"[" + blank + u"1" + blank + u"," + blank + u"2" + blank + u"]")), "[1,2]")
        << n << " units of white space";
    // A run that ends the text: nothing follows it.
    EXPECT_EQ(TqjJSON::ParseText(u"[1" + blank), nullptr) << n << " units of white space at the end";
  }
}

TEST(BlockScanning, WrittenStringsWithOneSpecialUnitAnywhere) {
  struct Special {
    const char* what;
    std::u16string unit;
    std::u16string written;
  };
  const Special specials[] = {
      {"quote", u"\"", u"\\\""},
      {"control unit", u"\x01", u"\\u0001"},
      {"unpaired high surrogate", u"\xD800", u"\xFFFD"},
      {"unpaired low surrogate", u"\xDC00", u"\xFFFD"},
      {"surrogate pair", u"\xD83D\xDE00", u"\xD83D\xDE00"},
      {"U+FFFF", u"\xFFFF", u"\xFFFF"},
  };
  for (const Special& s : specials) {
    for (std::size_t length = 0; length <= kLongest; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::u16string before(at, u'a');
        const std::u16string after(length - at, u'b');
        const auto value = TqjJSONstring::Generate(before + s.unit + after);
        EXPECT_EQ(Show(TqjJSON::GenerateText(value.get())), Show(u"\"" + before + s.written + after + u"\""))
            << s.what << " after " << at << " units";
      }
    }
  }
}

TEST(BlockScanning, IntegersOfEveryLength) {
  // 1, 12, ... up to 12345678901234567890 (20 digits, still within 64 bits and so exact in the extended type),
  // with leading zeros and a zero fraction around them.
  std::string digits;
  std::uint64_t value = 0;
  for (int n = 1; n <= 20; ++n) {
    const int digit = n % 10;
    digits += char('0' + digit);
    value = value * 10 + std::uint64_t(digit);
    for (const std::string& text : {digits, "000" + digits, digits + ".000", "-" + digits + "e0"}) {
      auto root = TqjJSON::ParseText(std::u16string(text.begin(), text.end()));
      ASSERT_NE(root, nullptr) << text;
      const long double expected = static_cast<long double>(value) * (text[0] == '-' ? -1 : 1);
      EXPECT_EQ(static_cast<const TqjJSONnumber*>(root.get())->GetExtended(), expected) << text;
    }
  }
}

TEST(BlockScanning, FractionsOfEveryLength) {
  // Integer parts and fractions of 1 to 13 digits: the digits of one part end anywhere in a block of eight,
  // and those of both together come to fewer, exactly or more than the 19 that the mantissa takes. The C
  // library's conversion is the reference (it rounds correctly from every digit).
  const std::string pool = "9876543210987";
  for (std::size_t whole = 1; whole <= pool.size(); ++whole) {
    for (std::size_t fraction = 1; fraction <= pool.size(); ++fraction) {
      const std::string text = pool.substr(0, whole) + "." + pool.substr(pool.size() - fraction) + "e-2";
      auto root = TqjJSON::ParseText(std::u16string(text.begin(), text.end()));
      ASSERT_NE(root, nullptr) << text;
      EXPECT_EQ(static_cast<const TqjJSONnumber*>(root.get())->GetExtended(), std::strtold(text.c_str(), nullptr))
          << text;
    }
  }
}

TEST(BlockScanning, DigitsInterruptedAnywhere) {
  // A number ends at the first unit that is no digit, wherever it falls in a block of four.
  for (std::size_t k = 1; k <= 8; ++k) {
    const std::u16string text = u"[" + std::u16string(k, u'7') + u"," + std::u16string(9 - k, u'8') + u"]";
    EXPECT_EQ(Show(Read(text)), Show(text));
  }
}

TEST(BlockScanning, TreesFreedOnAnotherThread) {
  // Trees larger than one block of the pool, freed in another order and on another thread than they were
  // built; a second round reads into whatever the first left.
  std::u16string text = u"[";
  for (int i = 0; i < 20000; ++i) text += u"{\"name\":\"value number " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\",\"n\":1.5},";
  text += u"null]";
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<TqjJSONbase>> trees;
    for (int i = 0; i < 3; ++i) trees.push_back(TqjJSON::ParseText(text));
    ASSERT_NE(trees.back(), nullptr);
    EXPECT_EQ(trees.back()->GetCount(), 20001);
    std::thread([&trees] {
      trees[1].reset();
      trees[0].reset();
    }).join();
    EXPECT_EQ(TqjJSON::GenerateText(trees[2].get()), text);
  }
}

}  // namespace
