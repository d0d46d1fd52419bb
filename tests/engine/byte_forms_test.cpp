#include "engine/byte_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/v8.h"
#include "platform/ansi_codepage.h"
#include "platform/cp1252.h"

namespace {

struct Page {
  std::string name;
  platform::SingleByteUnits units;
};

// The code pages a host may run under, as far as this build can have them, and one whose bytes above 7F all
// take three bytes in UTF-8.
std::vector<Page> Pages() {
  std::vector<Page> pages = {{"1252", platform::cp1252::kUnits}};
  platform::SingleByteUnits threeBytes = platform::cp1252::kUnits;
  for (int b = 0x80; b < 0x100; ++b) threeBytes[b] = static_cast<char16_t>(0x3000 + b);
  pages.push_back({"3-byte forms", threeBytes});
#if defined(_WIN32)
  if (const platform::SingleByteUnits* system = platform::SingleByteAnsiUnits()) pages.push_back({"system", *system});
#else
  platform::SelectAnsiCodePageForTesting(1251);
  pages.push_back({"1251", *platform::SingleByteAnsiUnits()});
  platform::SelectAnsiCodePageForTesting(1252);
#endif
  return pages;
}

// Random bytes, every value from 00 to FF (zero bytes and the bytes that 1252 leaves undefined included),
// alone or inside a JSON string, so that JSON.parse reads some of them.
std::string RandomText(std::mt19937& random) {
  std::string bytes(std::uniform_int_distribution<int>(0, 70)(random), '\0');
  for (char& b : bytes) b = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
  if (random() % 2 == 0) {
    for (char& b : bytes) {
      if (b == '"' || b == '\\' || static_cast<unsigned char>(b) < 0x20) b = 'x';
    }
    return "{\"a\":[\"" + bytes + "\"]}";
  }
  return bytes;
}

// Texts handed over as bytes with their forms give exactly what the same texts widened to UTF-16 give.
TEST(ByteForms, AByteTextGivesWhatItsWidenedTextGivesUnderEveryCodePage) {
  v8_init();
  Tv8Engine engine;
  const std::u16string_view programs[] = {
      u"(function (t) { var c = [t.length]; for (var i = 0; i < t.length; ++i) c.push(t.charCodeAt(i)); "
      u"return c.join(','); })",
      u"(function (t) { try { return JSON.stringify(JSON.parse(t)); } catch (e) { return e.name; } })",
      u"function test(txt){var obj =JSON.parse(txt);return obj.a[0];}test;",
  };
  std::mt19937 random(25);
  for (const Page& page : Pages()) {
    const TByteForms forms = ByteFormsOf(page.units);
    for (int i = 0; i < 300; ++i) {
      std::string bytes = RandomText(random);
      if (i == 0) bytes.assign(100000, 'a').append("\x80\xE9\x81");  // long runs of ASCII, then the rest
      std::u16string widened;
      platform::WidenSingleByteInto(bytes, page.units, widened);
      for (const std::u16string_view program : programs) {
        ASSERT_EQ(engine.EvalCallBytes(program, bytes, forms), engine.EvalCall(program, widened))
            << page.name << ", text " << i;
      }
    }
  }
}

TEST(ByteForms, EachByteIsTheUtf8OfItsUnit) {
  platform::SingleByteUnits units = platform::cp1252::kUnits;
  const TByteForms forms = ByteFormsOf(units);
  EXPECT_EQ(forms['a'].length, 1);
  EXPECT_EQ(forms['a'].utf8[0], 'a');
  EXPECT_EQ(forms[0xE9].length, 2);  // é, U+00E9
  EXPECT_EQ(forms[0xE9].utf8[0], 0xC3);
  EXPECT_EQ(forms[0xE9].utf8[1], 0xA9);
  EXPECT_EQ(forms[0x80].length, 3);  // €, U+20AC
  EXPECT_EQ(forms[0x80].utf8[0], 0xE2);
  EXPECT_EQ(forms[0x80].utf8[1], 0x82);
  EXPECT_EQ(forms[0x80].utf8[2], 0xAC);
#if !defined(_WIN32)
  ASSERT_NE(AnsiByteForms(), nullptr) << "the Linux build's code pages are single-byte ones";
  EXPECT_EQ((*AnsiByteForms())[0x80].length, 3);
  platform::SelectAnsiCodePageForTesting(1251);
  EXPECT_EQ((*AnsiByteForms())[0x80].length, 2) << "the forms follow the code page (80 is U+0402 in 1251)";
  EXPECT_EQ((*AnsiByteForms())[0x80].utf8[0], 0xD0);
  platform::SelectAnsiCodePageForTesting(1252);
#endif
}

}  // namespace

namespace {

// A text longer than the engine library's 32-bit lengths (2 GB and more, which a 32-bit host can hand over)
// is refused as memory that cannot be had, before the library is called or a byte of the text read: the
// texts below claim lengths their blocks do not have.
TEST(ByteForms, ATextLongerThanTheLibraryTakesIsRefusedUnread) {
  v8_init();
  Tv8Engine engine;
  const TByteForms forms = ByteFormsOf(platform::cp1252::kUnits);
  const std::vector<char> bytes(16, 'a');
  const std::vector<char16_t> units(16, u'a');
  const std::size_t tooLong = std::size_t(INT32_MAX) + 1;
  const std::u16string_view program = u"(function (t) { return t.length; })";
  EXPECT_THROW(engine.EvalCallBytes(program, std::string_view(bytes.data(), tooLong), forms), std::bad_alloc);
  EXPECT_THROW(engine.EvalCallBytesAsObject(program, std::string_view(bytes.data(), tooLong), forms),
               std::bad_alloc);
  EXPECT_THROW(engine.EvalCall(program, std::u16string_view(units.data(), tooLong)), std::bad_alloc);
  // The engine goes on as before.
  EXPECT_EQ(engine.EvalCallBytes(program, std::string_view(bytes.data(), bytes.size()), forms), u"16");
}

}  // namespace
