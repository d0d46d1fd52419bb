// A text is held in the one form its units call for, however it was made, and so compares by its bytes; and it
// can be assigned from its own units, or units that overlap them, in every form (the address sanitizer's
// build sees a unit read after its block was freed, or copied over itself).
#include "json/detail/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "json/detail/pool.h"
#include "json/uQjJSON.h"

namespace {

struct Sample {
  const char* what;
  std::u16string units;
};

// Each form, inline and in a block (inline holds up to 4 narrow units on 32-bit builds, 8 on 64-bit ones).
const Sample kSamples[] = {
    {"empty", u""},
    {"ASCII, inline", u"key"},
    {"ASCII, in a block", u"a name longer than the inline place"},
    {"below U+0100, inline", u"\xE9t\xE9"},
    {"below U+0100, in a block", u"caf\xE9 cr\xE8me br\xFBl\xE9\x65"},
    {"wide, inline", u"\x65E5\x672C"},
    {"three wide units (inline on 64-bit builds)", u"\x65E5\x672C\x8A9E"},
    {"wide, in a block", u"\x65E5\x672C\x8A9E and more"},
    {"one wide unit, then ASCII", u"\x4E00" u"abcdefghijklmnop"},
};

bool Below(std::u16string_view units, char16_t limit) {
  for (const char16_t u : units) {
    if (u >= limit) return false;
  }
  return true;
}

std::u16string Escaped(std::u16string_view units) {
  std::u16string out;
  for (const char16_t u : units) {
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(u));
    out.append(escape, escape + 6);
  }
  return out;
}

const TqjText& StringText(const std::unique_ptr<TqjJSONbase>& root) {
  return static_cast<const TqjJSONstring*>(root.get())->GetText();
}
const TqjText& FirstName(const std::unique_ptr<TqjJSONbase>& root) {
  return static_cast<const TqjJSONobjectmethod*>(root->GetChild(0))->Name();
}

TEST(Text, TheSameTextMadeEveryWayComparesEqual) {
  qjpool::Cursor& cursor = qjpool::ThreadCursor();
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.what);
    const std::u16string& units = sample.units;
    const TqjText reference(units);
    std::vector<std::unique_ptr<TqjText>> owned;
    std::vector<std::unique_ptr<TqjJSONbase>> read;
    std::vector<std::pair<const char*, const TqjText*>> made;
    const auto make = [&](const char* how) -> TqjText& {
      made.emplace_back(how, owned.emplace_back(std::make_unique<TqjText>()).get());
      return *owned.back();
    };
    const auto fromReader = [&](const char* how, std::unique_ptr<TqjJSONbase> root, bool name) {
      ASSERT_NE(root, nullptr) << how;
      read.push_back(std::move(root));
      made.emplace_back(how, name ? &FirstName(read.back()) : &StringText(read.back()));
    };

    TqjText& overWide = make("assigned over a wide text");
    overWide.Assign(u"\x4E00 a text in the other form");
    overWide.Assign(units);
    TqjText& overNarrow = make("assigned over a narrow text");
    overNarrow.Assign(u"a text in the other form");
    overNarrow.Assign(units);
    make("from UTF-16 units").AssignUnits(units.data(), units.size(), cursor);
    TqjText moved(units);
    make("moved") = std::move(moved);
    if (Below(units, 0x100)) {
      const std::vector<unsigned char> bytes(units.begin(), units.end());
      make("from bytes").AssignUnits(bytes.data(), bytes.size(), cursor);
    }
    if (Below(units, 0x80)) {
      make("from ASCII units").AssignAsciiUnits(units.data(), units.size(), cursor);
      fromReader("a read string, as it stands", TqjJSON::ReadText(u"\"" + units + u"\""), false);
      fromReader("a read name, as it stands", TqjJSON::ReadText(u"{\"" + units + u"\":0}"), true);
      const std::string ansi(units.begin(), units.end());
      fromReader("a string read from bytes", TqjJSON::ReadAnsiText("\"" + ansi + "\""), false);
    }
    fromReader("a read string, escaped", TqjJSON::ReadText(u"\"" + Escaped(units) + u"\""), false);
    fromReader("a read name, escaped", TqjJSON::ReadText(u"{\"" + Escaped(units) + u"\":0}"), true);

    for (const auto& [how, text] : made) {
      EXPECT_EQ(text->IsWide(), reference.IsWide()) << how;
      EXPECT_EQ(text->ToUtf16(), units) << how;
      EXPECT_TRUE(*text == reference) << how;
    }
  }
}

TEST(Text, AssignedFromItsOwnUnitsInEveryForm) {
  qjpool::Cursor& cursor = qjpool::ThreadCursor();
  for (const Sample& sample : kSamples) {
    const std::size_t n = sample.units.size();
    // The whole, without its first unit, without its last, the first three, the last three.
    const std::pair<std::size_t, std::size_t> parts[] = {
        {0, n}, {1, n - 1}, {0, n - 1}, {0, 3}, {n - 3, 3}};
    for (const auto& [at, count] : parts) {
      if (count == 0 || at > n || count > n - at) continue;
      SCOPED_TRACE(std::string(sample.what) + ", units " + std::to_string(at) + " to " + std::to_string(at + count));
      const std::u16string expected = sample.units.substr(at, count);
      TqjText text(sample.units);
      if (text.IsWide()) {
        text.Assign(text.WideView().substr(at, count));
      } else {
        text.AssignUnits(text.NarrowView().data() + at, count, cursor);
      }
      EXPECT_EQ(text.ToUtf16(), expected);
      EXPECT_TRUE(text == TqjText(expected));
      // Narrow units out of the text's own wide block.
      if (!text.IsWide()) {
        const std::u16string wide = text.ToUtf16() + u"\x4E00";
        text.Assign(wide);
        text.Assign(text.WideView().substr(0, count));
        EXPECT_EQ(text.ToUtf16(), expected);
        EXPECT_TRUE(text == TqjText(expected));
      }
    }
  }
}

#ifdef QJ_TEXT_CHECKS_ITS_FORM
// A unit the caller took for ASCII and is not would be held narrow, cut to its low byte or saturated, and
// the text would then differ from itself made another way: the checking builds stop there.
TEST(TextDeathTest, UnitsPassedAsAsciiThatAreNotStopTheCheckingBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qjpool::Cursor& cursor = qjpool::ThreadCursor();
  TqjText text;
  const std::u16string_view shortText = u"ab\x0100";
  const std::u16string_view longText = u"a longer text with \x00E9 in it";
  EXPECT_DEATH(text.AssignAsciiUnits(shortText.data(), shortText.size(), cursor),
               "unit 2 of 3, U\\+0100, is not ASCII");
  EXPECT_DEATH(text.AssignAsciiUnits(longText.data(), longText.size(), cursor),
               "unit 19 of 26, U\\+00E9, is not ASCII");
}
#endif

}  // namespace
