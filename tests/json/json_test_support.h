// Helpers shared by the reader and writer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "json/uQjJSON.h"
#include "platform/ansi_codepage.h"

namespace json_test {

// A value that counts its live instances, so tests can see what was freed and what was not.
struct Tracked : TqjJSONnull {
  static inline int live = 0;
  Tracked() { ++live; }
  ~Tracked() override { --live; }
};

inline std::filesystem::path TestDataDir() { return std::filesystem::path(QUILLET_DATA_DIR); }

// What the reader makes of a text, shown as the writer writes it; kRejected when it returns nothing.
inline constexpr const char16_t* kRejected = u"(nothing)";
inline std::u16string Read(std::u16string_view text) {
  auto root = TqjJSON::ParseText(text);
  return root ? TqjJSON::GenerateText(root.get()) : kRejected;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Parses a file the way the plug-in parses a host text: its bytes widened through the ANSI code page.
inline std::unique_ptr<TqjJSONbase> ParseFile(const std::filesystem::path& path) {
  return TqjJSON::ParseText(platform::WidenAnsi(ReadBytes(path)));
}

// Runs `check` under each ANSI code page this build can show. Linux selects code pages 1252 and 1251 through
// the platform's test hook and goes back to 1252; Windows has the system's own (the win32 suite runs these
// tests once more under a Russian locale, where it is 1251).
template <typename Check>
void UnderEachCodePage(Check&& check) {
#if defined(_WIN32)
  check(platform::AnsiCodePage());
#else
  for (const int codePage : {1252, 1251}) {
    ASSERT_TRUE(platform::SelectAnsiCodePageForTesting(codePage));
    check(codePage);
  }
  platform::SelectAnsiCodePageForTesting(1252);
#endif
}

// The code pages to read under, one by one with SelectCodePage: Linux selects 1251, 65001 and 1252 through the
// platform's test hook (1252, its default, again at the end); Windows has the system's own, which must be the
// one the locale's run names (a wine that took none from the locale would read under the default page again,
// and pass).
inline std::vector<int> CodePagesToRead() {
#if defined(_WIN32)
  if (const char* expected = std::getenv("QUILLET_EXPECT_CODE_PAGE")) {
    EXPECT_EQ(platform::AnsiCodePage(), std::atoi(expected));
  }
  return {platform::AnsiCodePage()};
#else
  return {1251, 65001, 1252};
#endif
}

inline void SelectCodePage(int codePage) {
#if defined(_WIN32)
  (void)codePage;
#else
  ASSERT_TRUE(platform::SelectAnsiCodePageForTesting(codePage));
#endif
}

// Printable form of a UTF-16 text for failure messages (non-ASCII as \uXXXX).
inline std::string Show(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
      out += buf;
    }
  }
  return out;
}

// Same classes, same scalars, same names, same order. Numbers are compared at full precision, or, with
// numbersAsWritten, by the text the writer makes of them (what survives a write and a read).
inline testing::AssertionResult SameTree(const TqjJSONbase* a, const TqjJSONbase* b, bool numbersAsWritten = false,
                                         const std::string& where = "$") {
  if (a == nullptr || b == nullptr) {
    if (a == b) return testing::AssertionSuccess();
    return testing::AssertionFailure() << where << ": one side is missing";
  }
  if (a->ValueClass() != b->ValueClass()) return testing::AssertionFailure() << where << ": classes differ";
  switch (a->ValueClass()) {
    case TqjValueClass::Number:
    {
      const long double x = static_cast<const TqjJSONnumber*>(a)->GetExtended();
      const long double y = static_cast<const TqjJSONnumber*>(b)->GetExtended();
      if (numbersAsWritten ? TqjJSON::GenerateText(a) != TqjJSON::GenerateText(b) : x != y) {
        return testing::AssertionFailure() << where << ": numbers differ";
      }
    }
      break;
    case TqjValueClass::String:
      if (static_cast<const TqjJSONstring*>(a)->GetText() != static_cast<const TqjJSONstring*>(b)->GetText()) {
        return testing::AssertionFailure() << where << ": strings differ";
      }
      break;
    case TqjValueClass::Boolean:
      if (static_cast<const TqjJSONboolean*>(a)->GetBool() != static_cast<const TqjJSONboolean*>(b)->GetBool()) {
        return testing::AssertionFailure() << where << ": booleans differ";
      }
      break;
    case TqjValueClass::Pair: {
      const auto* pa = static_cast<const TqjJSONobjectmethod*>(a);
      const auto* pb = static_cast<const TqjJSONobjectmethod*>(b);
      if (pa->Name() != pb->Name()) return testing::AssertionFailure() << where << ": names differ";
      return SameTree(pa->ObjValue(), pb->ObjValue(), numbersAsWritten, where + "." + Show(pa->Name().ToUtf16()));
    }
    case TqjValueClass::List:
    case TqjValueClass::Object:
      if (a->GetCount() != b->GetCount()) return testing::AssertionFailure() << where << ": counts differ";
      for (int i = 0; i < a->GetCount(); ++i) {
        auto r = SameTree(a->GetChild(i), b->GetChild(i), numbersAsWritten, where + "[" + std::to_string(i) + "]");
        if (!r) return r;
      }
      break;
    default:
      break;
  }
  return testing::AssertionSuccess();
}

}  // namespace json_test
