// Number text in the engine: JSON.parse, number literals and Number() give the double nearest to the text,
// an exact halfway case going to the even neighbour, as the C library's strtod does.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <utility>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "tests/support/floating_point_settings.h"

namespace ondrix_test {
namespace {

TEST_F(Engine, NumberTextRoundsHalfwayCasesToEven) {
  const EvalCase cases[] = {
      {"1e23 lies halfway; the even neighbour is below", u"JSON.parse('1e23')", u"1e+23"},
      {"2^53 + 1 lies halfway between 2^53 and 2^53 + 2", u"JSON.parse('9007199254740993')", u"9007199254740992"},
      {"upper-case exponent", u"JSON.parse('0.449268E22')", u"4.49268e+21"},
      {"in an array", u"JSON.parse('[1e23]')[0]", u"1e+23"},
      {"a literal in a program", u"1e23", u"1e+23"},
      {"a negative literal", u"-9007199254740993", u"-9007199254740992"},
      {"Number() of a text", u"Number('0.449268E22')", u"4.49268e+21"},
      {"parseFloat", u"parseFloat('1e23x')", u"1e+23"},
      {"parseInt stops at the point", u"parseInt('9007199254740993.9', 10)", u"9007199254740992"},
      {"1 + 2^-53 exactly: halfway, to even", u"JSON.parse('1.00000000000000011102230246251565404236316680908203125')",
       u"1"},
      {"a hair above it, in the 55th digit", u"JSON.parse('1.00000000000000011102230246251565404236316680908203126')",
       u"1.0000000000000002"},
      {"past the largest double", u"JSON.parse('1.7976931348623159e308')", u"Infinity"},
      {"below the smallest denormal's half", u"JSON.parse('2.4703282292062327e-324')", u"0"},
      {"just above that half", u"JSON.parse('2.4703282292062328e-324')", u"5e-324"},
      {"zero with an exponent", u"JSON.parse('0e400')", u"0"},
      {"a million digits of a huge mantissa, a larger negative exponent",
       u"JSON.parse('1' + '0'.repeat(1000000) + 'e-10000000')", u"0"},
      {"a million zeros after the point, a larger positive exponent",
       u"JSON.parse('0.' + '0'.repeat(1000000) + '1e10000000')", u"Infinity"},
      {"still not JSON", u"(function () { try { JSON.parse('1.'); } catch (e) { return e.name; } })()", u"SyntaxError"},
  };
  ExpectResults(cases);
}

// The exact decimal expansion of v, which is finite: every binary fraction has one, of at most some 770
// significant digits for the values between two neighbouring doubles.
std::string ExactDecimal(long double v) {
  char buffer[900];
  std::snprintf(buffer, sizeof buffer, "%.800Le", v);
  std::string text = buffer;
  const std::size_t e = text.find('e');
  std::size_t last = e - 1;
  while (text[last] == '0') --last;
  if (text[last] == '.') --last;
  return text.substr(0, last + 1) + text.substr(e);
}

// Number texts of every kind: random doubles written with 17 digits, short random decimals of every size,
// exact halfway points between neighbouring doubles and texts a hair above them, and the edges of the range.
std::vector<std::string> NumberTable() {
  std::mt19937_64 random(20261213);
  std::vector<std::string> texts;
  auto randomDouble = [&] {
    for (;;) {
      const std::uint64_t bits = random() & ~(std::uint64_t(1) << 63);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (std::isfinite(d) && std::isfinite(std::nextafter(d, INFINITY))) return d;
    }
  };
  char buffer[64];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(buffer, sizeof buffer, "%.17g", randomDouble());
    texts.push_back(buffer);
  }
  for (int i = 0; i < 3000; ++i) {
    std::string digits;
    const int count = 1 + static_cast<int>(random() % 25);
    // No leading zero: JSON does not take one.
    digits += static_cast<char>('1' + random() % 9);
    for (int k = 1; k < count; ++k) digits += static_cast<char>('0' + random() % 10);
    const int point = static_cast<int>(random() % (count + 1));
    const int exponent = static_cast<int>(random() % 660) - 340;
    texts.push_back(digits.substr(0, point) + (point == 0 ? "0" : "") + "." + digits.substr(point) + "0e" +
                    std::to_string(exponent));
  }
  for (int i = 0; i < 3000; ++i) {
    // Half of them near 1, where short texts fall halfway, half anywhere in the range.
    double d = randomDouble();
    if (i % 2 == 0) d = std::ldexp(1.0 + std::ldexp(double(random() % 4096), -12), static_cast<int>(random() % 160) - 80);
    const long double halfway = (static_cast<long double>(d) + std::nextafter(d, INFINITY)) / 2;
    const std::string exact = ExactDecimal(halfway);
    texts.push_back(exact);
    const std::size_t e = exact.find('e');
    texts.push_back(exact.substr(0, e) + (exact.find('.') < e ? "" : ".") + "000001" + exact.substr(e));
  }
  for (std::uint64_t n = (std::uint64_t(1) << 53) - 4; n < (std::uint64_t(1) << 53) + 12; ++n) {
    texts.push_back(std::to_string(n));
  }
  for (const char* edge : {"1.7976931348623157e308", "1.7976931348623158e308", "1.797693134862315807e308",
                           "4.9406564584124654e-324", "2.2250738585072011e-308", "2.2250738585072012e-308",
                           "1e-400", "1e400", "0.000", "123456789012345678901234567890"}) {
    texts.push_back(edge);
  }
  texts.push_back(ExactDecimal(std::ldexp(1.0L, -1075)));  // half the smallest denormal: to even, zero
  texts.push_back(ExactDecimal(std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970)));  // halfway to infinity
  return texts;
}

// Bits of a double as 16 hexadecimal digits, the way the script writes them below.
std::string Bits(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%08lx%08lx", static_cast<unsigned long>(bits >> 32),
                static_cast<unsigned long>(bits & 0xFFFFFFFFu));
  return buffer;
}

TEST_F(Engine, NumberTextAgreesWithStrtod) {
  const std::vector<std::string> texts = NumberTable();
  // A batch per program: its doubles go out as bits, read three ways (JSON.parse, a literal, Number()).
  constexpr std::size_t kBatch = 400;
  std::size_t mismatches = 0;
  for (std::size_t first = 0; first < texts.size(); first += kBatch) {
    const std::size_t last = std::min(texts.size(), first + kBatch);
    std::string list;
    std::string quoted;
    for (std::size_t i = first; i < last; ++i) {
      const std::string text = (i % 2 ? "-" : "") + texts[i];
      list += (i > first ? "," : "") + text;
      quoted += (i > first ? ",'" : "'") + text + "'";
    }
    const std::string program =
        "(function () { var view = new DataView(new ArrayBuffer(8));"
        "  function bits(v) { view.setFloat64(0, v); var h = '';"
        "    for (var k = 0; k < 8; k++) h += ('0' + view.getUint8(k).toString(16)).slice(-2); return h; }"
        "  var parsed = JSON.parse('[" + list + "]'), literal = [" + list + "], text = [" + quoted + "], out = [];"
        "  for (var i = 0; i < parsed.length; i++) out.push(bits(parsed[i]) + bits(literal[i]) + bits(Number(text[i])));"
        "  return out.join(','); })()";
    const auto result = Eval(Widen(program));
    ASSERT_TRUE(result.has_value()) << "batch from " << first;
    const std::string got(result->begin(), result->end());
    for (std::size_t i = first; i < last; ++i) {
      const std::string text = (i % 2 ? "-" : "") + texts[i];
      const std::string want = Bits(std::strtod(text.c_str(), nullptr));
      const std::string three = got.substr((i - first) * 49, 48);
      if (three != want + want + want && ++mismatches <= 10) {
        ADD_FAILURE() << text << ": strtod " << want << ", engine (JSON.parse, literal, Number) " << three;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << texts.size() << " texts";
}

// A number's value in IEEE double arithmetic, rounded to nearest, as the reference for the engine's: on 32-bit
// x86 computed with SSE2, whose doubles round once.
#if defined(__i386__)
#define QUILLET_IEEE_DOUBLE_ARITHMETIC __attribute__((target("sse2,fpmath=sse"), noinline))
#else
#define QUILLET_IEEE_DOUBLE_ARITHMETIC __attribute__((noinline))
#endif

QUILLET_IEEE_DOUBLE_ARITHMETIC double MixedArithmetic(double a, double b, double c, double d) { return a * b / c + d; }

// mantissa x 10^exponent for a mantissa below 2^53 and |exponent| <= 22: both exact, so one rounding.
QUILLET_IEEE_DOUBLE_ARITHMETIC double ScaledExactly(std::uint64_t mantissa, int exponent) {
  double power = 1;
  for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) power *= 10;
  return exponent < 0 ? static_cast<double>(mantissa) / power : static_cast<double>(mantissa) * power;
}

std::string Shortest(double d) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
}

// Programs whose numbers ECMAScript fixes exactly, and the texts they give.
const EvalCase kHardNumberCases[] = {
    {"a 16-digit mantissa times an exact power of ten", u"String(JSON.parse('5379330879076748e15'))",
     u"5.379330879076747e+30"},
    {"Number() of the same kind", u"String(Number('3355259458905323e9'))", u"3.355259458905323e+24"},
    {"a literal of the same kind", u"String(5379330879076748e15)", u"5.379330879076747e+30"},
    {"mixed arithmetic", u"String((7.221660094372093e21)*3/7+0.1)", u"3.094997183302326e+21"},
    {"a sum that shows its rounding", u"String(0.1+0.2)", u"0.30000000000000004"},
    {"a product that shows its rounding", u"String(4.35*100)", u"434.99999999999994"},
    {"rounded at each step", u"String(1.1*1.1*1.1)", u"1.3310000000000004"},
    {"a large product", u"String(123456789*987654321)", u"121932631112635260"},
    {"a subnormal result", u"String(2.2250738585072014e-308*0.5)", u"1.1125369292536007e-308"},
    {"half the smallest subnormal goes to even, zero", u"String(5e-324/2)", u"0"},
    {"subnormal arithmetic", u"String(2.5e-323+1e-323)", u"3.5e-323"},
    {"overflow", u"String(1e308*10)", u"Infinity"},
    {"division by zero", u"String(-1/0)", u"-Infinity"},
    {"an invalid operation", u"String(0/0)", u"NaN"},
    {"a square root", u"String(Math.sqrt(2))", u"1.4142135623730951"},
    {"2^53 + 1 as a literal", u"String(9007199254740993)", u"9007199254740992"},
    {"the exact digits of 0.1", u"(0.1).toFixed(20)", u"0.10000000000000000555"},
    {"just below a half", u"String(Math.round(0.49999999999999994))", u"0"},
    {"adding one twice to 10^16", u"String((1e16+1)+1)", u"10000000000000000"},
};

// The caller's floating-point settings are the host's: whatever they are, the engine computes in IEEE
// doubles rounded to nearest, and gives the caller's setting back from every call, the failing ones too.
TEST_F(Engine, NumbersAreTheSameWhateverTheCallersFloatingPointSettings) {
  std::mt19937_64 random(21);
  // Decimal texts where the static runtime's short conversion applies, and arithmetic on random doubles.
  std::vector<std::pair<std::string, double>> programs;
  for (int i = 0; i < 300; ++i) {
    const std::uint64_t mantissa = 1 + random() % ((std::uint64_t(1) << 53) - 1);
    const int exponent = static_cast<int>(random() % 45) - 22;
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
    programs.emplace_back("JSON.parse('" + text + "')", ScaledExactly(mantissa, exponent));
  }
  auto randomDouble = [&] {
    const double mantissa = 1.0 + static_cast<double>(random() >> 11) / 9007199254740992.0;
    return std::ldexp(mantissa, static_cast<int>(random() % 160) - 80);
  };
  for (int i = 0; i < 300; ++i) {
    const double a = randomDouble(), b = randomDouble(), c = randomDouble(), d = randomDouble();
    programs.emplace_back("(" + Shortest(a) + ")*" + Shortest(b) + "/" + Shortest(c) + "+" + Shortest(d),
                          MixedArithmetic(a, b, c, d));
  }
  std::string list;
  std::string expected;
  for (const auto& [program, value] : programs) {
    list += (list.empty() ? "" : ",") + program;
    expected += Bits(value);
  }
  const std::u16string allBits = Widen(
      "(function () { var view = new DataView(new ArrayBuffer(8)), values = [" + list + "], out = '';"
      "  for (var i = 0; i < values.length; i++) { view.setFloat64(0, values[i]);"
      "    for (var k = 0; k < 8; k++) out += ('0' + view.getUint8(k).toString(16)).slice(-2); }"
      "  return out; })()");

  for (const test_support::FloatingPointSettings& caller : test_support::HostFloatingPointSettings()) {
    std::optional<std::u16string> bits;
    std::vector<std::optional<std::u16string>> hard;
    std::optional<std::u16string> thrown;
    std::optional<std::u16string> stopped;
    test_support::FloatingPointSettings after[4];
    test_support::ExceptionFlags flagsAfter[4];
    {
      const test_support::ScopedFloatingPointSettings applied(caller);
      bits = Eval(allBits);
      after[0] = test_support::ReadFloatingPointSettings();
      flagsAfter[0] = test_support::ReadExceptionFlags();
      for (const EvalCase& c : kHardNumberCases) hard.push_back(Eval(c.source));
      after[1] = test_support::ReadFloatingPointSettings();
      flagsAfter[1] = test_support::ReadExceptionFlags();
      thrown = Eval(u"1/0; throw new Error('no result')");
      after[2] = test_support::ReadFloatingPointSettings();
      flagsAfter[2] = test_support::ReadExceptionFlags();
      ondrix_set_time_limit(nullptr, 50);
      stopped = Eval(u"var x = 0.1; for (;;) x = x * 3 / 7;");
      ondrix_set_time_limit(nullptr, 0);
      after[3] = test_support::ReadFloatingPointSettings();
      flagsAfter[3] = test_support::ReadExceptionFlags();
    }
    ASSERT_TRUE(bits.has_value()) << caller;
    EXPECT_EQ(std::string(bits->begin(), bits->end()), expected) << caller;
    for (std::size_t i = 0; i < std::size(kHardNumberCases); ++i) {
      EXPECT_EQ(hard[i], std::u16string(kHardNumberCases[i].result)) << kHardNumberCases[i].what << ", " << caller;
    }
    EXPECT_EQ(thrown, std::nullopt) << caller;
    EXPECT_EQ(stopped, std::nullopt) << caller;
    const char* calls[] = {"after a result", "after the hard cases", "after a thrown error", "after a time-limit stop"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(after[i], caller) << calls[i];
      // The caller had raised none: the script's own (inexact, division by zero...) stay inside SSE's
      // register, and the x87 unit holds none that an exception it unmasked would trap on.
      EXPECT_EQ(flagsAfter[i].sse, 0u) << "SSE flags " << calls[i] << ", " << caller;
      EXPECT_EQ(flagsAfter[i].x87 & ~caller.x87 & 0x3F, 0) << "x87 flags " << calls[i] << ", " << caller;
    }
  }
}

}  // namespace
}  // namespace ondrix_test
