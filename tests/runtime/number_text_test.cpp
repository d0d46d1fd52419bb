#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <cstdint>
#include <utility>
#include <vector>
#include <string>

#include "tests/support/floating_point_settings.h"

namespace {

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(GeneralNumberText, Table) {
  struct Case {
    long double value;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0L, "0"},
      {1, "1"},
      {-2.5L, "-2.5"},
      {20, "20"},
      {0.0001L, "0.0001"},
      {0.00012345L, "0.00012345"},
      {0.00001L, "1E-5"},
      {1e15L, "1E15"},
      {123456789012345.0L, "123456789012345"},
      {999999999999999.0L, "999999999999999"},
      {9999999999999999.0L, "1E16"},  // rounding to 15 digits carries into a new digit
      {1234567890123456.0L, "1.23456789012346E15"},
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {1e20L, "1E20"},
      {1.5e-10L, "1.5E-10"},
      {-1.25e100L, "-1.25E100"},
      {0.001L, "0.001"},
      {0.000999999999999999999L, "0.001"},
      {100.5L, "100.5"},
      {1e-4940L, "9.99999999996053E-4941"},  // a subnormal's few digits; only the writer drops subnormals
      {HUGE_VALL, "INF"},
      {-HUGE_VALL, "-INF"},
      {NAN, "NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(runtime::GeneralNumberText(c.value, u'.')), c.expected) << double(c.value);
  }
}

// The general number text spelt out from the library's correctly rounded 15 significant digits, rule by rule:
// plain notation for decimal exponents from -4 to 14 (as d.ddd x 10^x), otherwise "d.dddEx".
std::string ModelText(long double value, char separator) {
  if (value == 0) return "0";
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
  const std::string text(buffer, written.ptr);
  std::string digits = text.substr(0, 1) + text.substr(2, 14);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int x = std::stoi(text.substr(text.find('e') + 1));
  const std::string sign = value < 0 ? "-" : "";
  if (x < -4 || x > 14) {
    return sign + digits[0] + (digits.size() > 1 ? separator + digits.substr(1) : "") + "E" + std::to_string(x);
  }
  if (x < 0) return sign + "0" + separator + std::string(static_cast<std::size_t>(-x - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(x + 1);
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + separator + digits.substr(whole);
}

// The x87 settings under which the text must come out the same: on 32-bit Windows the host's (precision and
// rounding; a host's unmasked exceptions are the plug-in's entry points' to set aside, not this routine's),
// elsewhere the one there is.
std::vector<test_support::FloatingPointSettings> SettingsToTry() {
#if defined(_WIN32) && defined(__i386__)
  std::vector<test_support::FloatingPointSettings> settings;
  for (const auto& s : test_support::HostFloatingPointSettings()) {
    if ((s.x87 & 0x3F) == 0x3F) settings.push_back(s);
  }
  return settings;
#else
  return {test_support::ReadFloatingPointSettings()};
#endif
}

// Every branch of the text (whole numbers, fractions at and above 1, below 1, the exponent form on both sides),
// negative values, and values whose rounding to 15 digits carries them across each boundary between branches,
// under both separators and every x87 setting that could change the digits.
TEST(GeneralNumberText, AgreesWithTheModelInEveryBranchUnderBothSeparators) {
  std::vector<long double> values = {
      0.6L, 0.25L, 0.5L, 0.1L, 0.001L, 0.0001L, 0.00012345L, 0.99999999999999L, 1.5L, 1.2e-5L, 1e20L, 123.456L,
      999999999999999.4L, 999999999999999.5L, 99999999999999.95L, 9.999999999999995L, 0.9999999999999995L,
      0.0009999999999999995L, 0.00009999999999999995L, 0.0000999999999999994L, 1e15L - 0.25L,
      99999999999999950000.0L, 1.000000000000005e-5L, 123456789012345.5L, 1e-300L, 1.7976931348623157e308L};
  std::mt19937_64 rng(2112);
  for (int i = 0; i < 4000; ++i) {
    const long double mantissa = 1.0L + static_cast<long double>(rng() >> 11) / 9007199254740992.0L * 9.0L;
    values.push_back(mantissa * std::pow(10.0L, static_cast<int>(rng() % 44) - 22));
    // Few digits: the short texts that trailing zeros must not lengthen.
    values.push_back(static_cast<long double>(rng() % 100000) * std::pow(10.0L, static_cast<int>(rng() % 30) - 20));
  }
  const std::size_t count = values.size();
  for (std::size_t i = 0; i < count; ++i) values.push_back(-values[i]);
  for (const char separator : {'.', ','}) {
    std::vector<std::string> models;
    for (const long double v : values) models.push_back(ModelText(v, separator));
    for (const test_support::FloatingPointSettings& setting : SettingsToTry()) {
      std::vector<std::u16string> texts;
      {
        const test_support::ScopedFloatingPointSettings applied(setting);
        for (const long double v : values) texts.push_back(runtime::GeneralNumberText(v, char16_t(separator)));
      }
      for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(Narrow(texts[i]), models[i])
            << static_cast<double>(values[i]) << " with separator " << separator << " under " << setting;
      }
    }
  }
}

TEST(GeneralNumberText, SeparatorAndPrecisionComeFromTheCaller) {
  EXPECT_EQ(Narrow(runtime::GeneralNumberText(2.5L, u',')), "2,5");
  EXPECT_EQ(Narrow(runtime::GeneralNumberText(1.5e-7L, u',')), "1,5E-7");
  // The double nearest 0.1 and the extended nearest 0.1 differ beyond the 15th digit only; a value that
  // differs at the 15th shows that the full precision is used.
  EXPECT_EQ(Narrow(runtime::GeneralNumberText(0.1234567890123455L + 1e-19L, u'.')), "0.123456789012346");
  EXPECT_EQ(Narrow(runtime::GeneralNumberText(0.1234567890123455L - 1e-19L, u'.')), "0.123456789012345");
}

// The text read back equals the value rounded to 15 digits by the library's correctly rounded conversion,
// over random values of every usual magnitude and values that lie right at a half in the 16th digit.
TEST(GeneralNumberText, AgreesWithCorrectRoundingAcrossMagnitudes) {
  std::mt19937_64 rng(77);
  std::vector<long double> values;
  for (int i = 0; i < 20000; ++i) {
    const long double mantissa = 1.0L + static_cast<long double>(rng() >> 11) / 9007199254740992.0L * 9.0L;
    values.push_back(mantissa * std::pow(10.0L, static_cast<int>(rng() % 60) - 16));
  }
  for (int i = 0; i < 2000; ++i) {
    // 15 digits, then a 5: a tie in decimal that the binary value lies just above or below.
    const std::string text = std::to_string(100000000000000ull + rng() % 900000000000000ull) + "5e" +
                             std::to_string(static_cast<int>(rng() % 50) - 30);
    values.push_back(std::strtold(text.c_str(), nullptr));
  }
  for (long double v : values) {
    char ref[64];
    *std::to_chars(ref, ref + 63, v, std::chars_format::scientific, 14).ptr = '\0';
    const std::string ours = Narrow(runtime::GeneralNumberText(v, u'.'));
    ASSERT_EQ(std::strtold(ours.c_str(), nullptr), std::strtold(ref, nullptr)) << ref << " written " << ours;
  }
}

TEST(DecimalToExtended, ConvertsAndReportsOverflow) {
  long double v = 0;
  ASSERT_TRUE(runtime::DecimalToExtended(false, "1", -1, v));
  EXPECT_EQ(v, 0.1L);
  ASSERT_TRUE(runtime::DecimalToExtended(true, "000123456789012345678901234567890", -10, v));
  EXPECT_EQ(v, -12345678901234567890.1234567890L);
  ASSERT_TRUE(runtime::DecimalToExtended(false, std::uint64_t(18446744073709551615u), 0, v));
  EXPECT_EQ(v, 18446744073709551615.0L);
  ASSERT_TRUE(runtime::DecimalToExtended(false, "", 99999, v));
  EXPECT_EQ(v, 0.0L);
  ASSERT_TRUE(runtime::DecimalToExtended(true, "1", -5000, v));
  EXPECT_EQ(v, 0.0L);
  EXPECT_TRUE(std::signbit(v));
  ASSERT_TRUE(runtime::DecimalToExtended(false, "118973149535723176502", 4912, v));
  EXPECT_EQ(v, LDBL_MAX);

  v = 42;
  EXPECT_FALSE(runtime::DecimalToExtended(false, "12", 4931, v));
  EXPECT_FALSE(runtime::DecimalToExtended(false, std::uint64_t(1), 4933, v));
  EXPECT_FALSE(runtime::DecimalToExtended(true, "1" + std::string(40, '0'), 4900, v));
  EXPECT_EQ(v, 42) << "an overflow leaves the value alone";
}

#if defined(_WIN32) && defined(__i386__)
// A 32-bit Windows host sets the x87 unit's precision and rounding as its runtime wants (usually 53 bits).
// Reading and writing numbers must give the same extended values and digits as under the standard setting,
// and leave the caller's setting as it was.
TEST(NumberText, FullPrecisionWhateverTheCallersX87Setting) {
  struct Sample {
    std::uint64_t mantissa;
    int exp10;
    long double read;
    std::string written;
  };
  std::mt19937_64 rng(5);
  std::vector<Sample> samples;
  {
    const test_support::ScopedFloatingPointSettings standard(test_support::HostFloatingPointSettings()[0]);
    for (int i = 0; i < 5000; ++i) {
      // Mantissas of 54 to 64 bits: their products round differently at 53 bits.
      Sample s{(rng() | (std::uint64_t(1) << 63)) >> (rng() % 11), static_cast<int>(rng() % 55) - 27, 0, {}};
      runtime::DecimalToExtended(false, s.mantissa, s.exp10, s.read);
      s.written = Narrow(runtime::GeneralNumberText(s.read, u'.'));
      samples.push_back(s);
    }
  }
  for (const test_support::FloatingPointSettings& setting : SettingsToTry()) {
    std::vector<std::pair<long double, std::u16string>> got;
    test_support::FloatingPointSettings after{};
    {
      const test_support::ScopedFloatingPointSettings applied(setting);
      for (const Sample& s : samples) {
        long double v = 0;
        runtime::DecimalToExtended(false, s.mantissa, s.exp10, v);
        got.emplace_back(v, runtime::GeneralNumberText(v, u'.'));
      }
      after = test_support::ReadFloatingPointSettings();
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(got[i].first, samples[i].read) << samples[i].mantissa << "e" << samples[i].exp10 << " under " << setting;
      ASSERT_EQ(Narrow(got[i].second), samples[i].written)
          << samples[i].mantissa << "e" << samples[i].exp10 << " under " << setting;
    }
    EXPECT_EQ(after, setting);
  }
}
#endif

}  // namespace
