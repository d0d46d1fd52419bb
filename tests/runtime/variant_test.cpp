/*
 * Checks runtime::Variant's kinds and its conversions to double, Boolean, 32-bit integer and text,
 * down to the exact error messages. The VariantTest fixture pins the process's decimal separator
 * to '.' before each test and restores the saved one afterwards. Texts are therefore read and
 * written predictably, and a test that switches to ',' leaves no trace in the next. Most tests run
 * a table of values against expected results, then check failures one by one through ErrorOf.
 */
#include "runtime/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/decimal_separator.h"
#include "runtime/errors.h"
#include "tests/support/error_of.h"

using runtime::Variant;
using runtime::VarType;

namespace {

using test_support::ErrorOf;

class VariantTest : public testing::Test {
 protected:
  // Save before overriding, so TearDown puts back whatever the process had, not a fixed '.'.
  void SetUp() override {
    saved_ = platform::DecimalSeparator();
    platform::SetDecimalSeparatorForTesting(u'.');
  }
  void TearDown() override { platform::SetDecimalSeparatorForTesting(saved_); }
  char16_t saved_ = u'.';
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST_F(VariantTest, KindsAndTheirNames) {
  struct Case {
    Variant v;
    VarType type;
    const char* name;
    bool numeric;
    bool text;
  };
  // Date counts as neither numeric nor text, Boolean counts as numeric, and each of OleStr, String
  // and UnicodeString counts as text.
  const Case cases[] = {
      {Variant(), VarType::Empty, "Empty", false, false},
      {Variant::MakeNull(), VarType::Null, "Null", false, false},
      {Variant(std::int16_t(1)), VarType::Smallint, "Smallint", true, false},
      {Variant(1), VarType::Integer, "Integer", true, false},
      {Variant(1.0f), VarType::Single, "Single", true, false},
      {Variant(1.0), VarType::Double, "Double", true, false},
      {Variant::MakeCurrency(1.5), VarType::Currency, "Currency", true, false},
      {Variant::MakeDate(1), VarType::Date, "Date", false, false},
      {Variant::MakeOleStr(u"x"), VarType::OleStr, "OleStr", false, true},
      {Variant(true), VarType::Boolean, "Boolean", true, false},
      {Variant(std::int8_t(1)), VarType::ShortInt, "ShortInt", true, false},
      {Variant(std::uint8_t(1)), VarType::Byte, "Byte", true, false},
      {Variant(std::uint16_t(1)), VarType::Word, "Word", true, false},
      {Variant(std::uint32_t(1)), VarType::LongWord, "LongWord", true, false},
      {Variant(std::int64_t(1)), VarType::Int64, "Int64", true, false},
      {Variant(std::uint64_t(1)), VarType::UInt64, "UInt64", true, false},
      {Variant::MakeString(u"x"), VarType::String, "String", false, true},
      {Variant(u"x"), VarType::UnicodeString, "UnicodeString", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.Type(), c.type) << c.name;
    EXPECT_STREQ(runtime::VarTypeName(c.type), c.name);
    EXPECT_EQ(c.v.IsNumeric(), c.numeric) << c.name;
    EXPECT_EQ(c.v.IsText(), c.text) << c.name;
  }
}

TEST_F(VariantTest, ToDouble) {
  // true reads as -1. 2^53 + 1 and the largest uint64 have no exact double, so they round to 2^53
  // and 2^64. A scaled currency is in ten-thousandths: -12345 is -1.2345. Text may have
  // surrounding spaces, a leading '+', no digits before the separator or none after it.
  const std::pair<Variant, double> cases[] = {
      {Variant(), 0.0},
      {Variant(true), -1.0},
      {Variant(false), 0.0},
      {Variant(std::int64_t(9007199254740993)), 9007199254740992.0},
      {Variant(std::uint64_t(18446744073709551615u)), 18446744073709551616.0},
      {Variant(std::int8_t(-5)), -5.0},
      {Variant(0.1f), double(0.1f)},
      {Variant::MakeCurrencyScaled(-12345), -1.2345},
      {Variant::MakeDate(2.25), 2.25},
      {Variant(u" -1.5e3 "), -1500.0},
      {Variant(u"+.5"), 0.5},
      {Variant(u"7."), 7.0},
      {Variant::MakeString(u"0.1"), 0.1},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(v.ToDouble(), expected) << Narrow(v.ToText());

  // Each malformed or out-of-range text gives the same message, naming the variant's own type: an
  // empty string, letters, the other separator, a bare exponent, two separators, two signs, 1e400,
  // a lone separator.
  for (const char16_t* text : {u"", u"abc", u"1,5", u"1e", u"1.2.3", u"--1", u"1e400", u"."}) {
    EXPECT_EQ(ErrorOf([&] { Variant(text).ToDouble(); }),
              "Could not convert variant of type (UnicodeString) into type (Double)")
        << Narrow(text);
  }
  EXPECT_EQ(ErrorOf([] { Variant::MakeNull().ToDouble(); }),
            "Could not convert variant of type (Null) into type (Double)");
  // OleStr counts as text, yet it is not converted to a double.
  EXPECT_EQ(ErrorOf([] { Variant::MakeOleStr(u"x").ToDouble(); }),
            "Could not convert variant of type (OleStr) into type (Double)");

  // Text is read with the process's separator.
  platform::SetDecimalSeparatorForTesting(u',');
  // With ',' in force, "1,5" reads as 1.5 and "1.5" is refused.
  EXPECT_EQ(Variant(u"1,5").ToDouble(), 1.5);
  EXPECT_THROW(Variant(u"1.5").ToDouble(), runtime::EVariantTypeCastError);
}

TEST_F(VariantTest, ToBoolean) {
  // Any nonzero number is true, including the currency 0.0001. Text may be a Boolean name in
  // either case shown or a number, which is then judged by its value: "0" is false and "2.5" is
  // true.
  const std::pair<Variant, bool> cases[] = {
      {Variant(), false},         {Variant(0), false},         {Variant(-3), true},
      {Variant(0.0), false},      {Variant(0.5), true},        {Variant(std::uint64_t(1) << 40), true},
      {Variant(u"TRUE"), true},   {Variant(u"false"), false},  {Variant(u"0"), false},
      {Variant(u"2.5"), true},    {Variant::MakeCurrencyScaled(1), true},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(v.ToBoolean(), expected) << Narrow(v.ToText());
  EXPECT_EQ(ErrorOf([] { Variant::MakeNull().ToBoolean(); }),
            "Could not convert variant of type (Null) into type (Boolean)");
  EXPECT_EQ(ErrorOf([] { Variant(u"yes").ToBoolean(); }),
            "Could not convert variant of type (UnicodeString) into type (Boolean)");
}

TEST_F(VariantTest, ToInteger) {
  // Halves round to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, -3.5 gives -4. -2147483648.5
  // ties to the even -2147483648, which fits. Currency follows the same rule on its scaled value:
  // 25000 (2.5) gives 2, while -25001 (-2.5001) is past the half and gives -3.
  const std::pair<Variant, std::int32_t> cases[] = {
      {Variant(), 0},
      {Variant(true), -1},
      {Variant(2.5), 2},
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(-3.5), -4},
      {Variant(2.4999999), 2},
      {Variant(-0.6), -1},
      {Variant(2147483647.4), 2147483647},
      {Variant(-2147483648.5), -2147483647 - 1},
      {Variant(std::int64_t(-2147483647 - 1)), -2147483647 - 1},
      {Variant(std::uint32_t(2147483647)), 2147483647},
      {Variant::MakeCurrencyScaled(25000), 2},
      {Variant::MakeCurrencyScaled(35000), 4},
      {Variant::MakeCurrencyScaled(-25001), -3},
      {Variant(u"41.5"), 42},
      {Variant(2.5f), 2},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(v.ToInteger(), expected) << Narrow(v.ToText());

  // 2147483647.5 ties to the even 2147483648, one past the int32 maximum. Every other entry is out
  // of range as it stands, or is NaN or infinite.
  const Variant outOfRange[] = {Variant(2147483647.5),
                                Variant(-2147483649.0),
                                Variant(std::int64_t(1) << 31),
                                Variant(std::uint32_t(2147483648u)),
                                Variant(NAN),
                                Variant(HUGE_VAL),
                                Variant(u"1e10"),
                                Variant::MakeCurrency(3e9)};
  for (const Variant& v : outOfRange) EXPECT_EQ(ErrorOf([&] { v.ToInteger(); }), "Range check error");
  EXPECT_EQ(ErrorOf([] { Variant::MakeNull().ToInteger(); }),
            "Could not convert variant of type (Null) into type (Integer)");
}

TEST_F(VariantTest, ToText) {
  // A float widens before it is written, so 0.1f shows its binary error in the 15 digits. Currency
  // drops trailing zeros: 30000 is written as "3". A date with no fraction of a day is written
  // without a time, and a half day adds noon.
  const std::pair<Variant, const char*> cases[] = {
      {Variant(), ""},
      {Variant::MakeNull(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(-42), "-42"},
      {Variant(std::uint64_t(18446744073709551615u)), "18446744073709551615"},
      {Variant(0.1), "0.1"},
      {Variant(1e20), "1E20"},
      {Variant(1.0 / 3), "0.333333333333333"},
      {Variant(0.1f), "0.100000001490116"},
      {Variant::MakeCurrencyScaled(-12500), "-1.25"},
      {Variant::MakeCurrencyScaled(30000), "3"},
      {Variant::MakeCurrencyScaled(1), "0.0001"},
      {Variant::MakeDate(45000.5), "2023-03-15 12:00:00"},
      {Variant::MakeDate(0), "1899-12-30"},
      {Variant(u"text"), "text"},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(Narrow(v.ToText()), expected);

  // Both double and currency texts use the process's separator.
  platform::SetDecimalSeparatorForTesting(u',');
  EXPECT_EQ(Narrow(Variant(2.5).ToText()), "2,5");
  EXPECT_EQ(Narrow(Variant::MakeCurrencyScaled(25000).ToText()), "2,5");
}

TEST_F(VariantTest, TextLiteralIsText) {
  // A literal must not turn into a Boolean through the pointer conversion.
  const Variant v = u"abc";
  EXPECT_EQ(v.Type(), VarType::UnicodeString);
  EXPECT_EQ(v.TextRef(), u"abc");
  // A literal and a std::u16string with the same characters make equal variants.
  EXPECT_EQ(Variant(std::u16string(u"x")), Variant(u"x"));
  // String and UnicodeString with the same characters are not equal.
  EXPECT_FALSE(Variant(u"x") == Variant::MakeString(u"x"));
}

}  // namespace
