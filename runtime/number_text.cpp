#include "runtime/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "runtime/x87_precision.h"

namespace runtime {

namespace {

constexpr int kSignificantDigits = 15;

// Digits d1..dn (n <= 15, no trailing zeros) and E with |value| = 0.d1..dn x 10^E. Every place after the
// last digit holds '0', up to twice the sixteen units that are placed in one store: sixteen units taken from
// any digit on stay inside the array, and whole numbers get their padding zeros with them.
struct Rounded {
  char16_t digits[32];
  int count;
  int exponent;
};

// Powers of ten that the extended type holds exactly (5^27 still fits 64 bits).
constexpr int kMaxExactPow10 = 27;

// Built at compile time (every product is exact), so reading one costs no first-use check.
struct Pow10Table {
  long double v[kMaxExactPow10 + 1];
};

constexpr Pow10Table kPow10 = [] {
  Pow10Table t{};
  long double p = 1;
  for (int i = 0; i <= kMaxExactPow10; ++i) {
    t.v[i] = p;
    p *= 10;
  }
  return t;
}();

long double ExactPow10(int n) { return kPow10.v[n]; }

// mantissa x 10^exp10 for |exp10| <= kMaxExactPow10, rounded once (the conversion of a mantissa above 2^63
// rounds too, as an addition, which is why it belongs here as well).
QUILLET_FULL_PRECISION_WORK long double ScaleExactly(std::uint64_t mantissa, int exp10) {
  const long double m = static_cast<long double>(mantissa);
  return exp10 >= 0 ? m * ExactPow10(exp10) : m / ExactPow10(-exp10);
}

// One multiplication or division of two exact operands rounds once, so the result is the correctly rounded
// one, provided the FPU computes with the full 64-bit significand: the fast paths below run under
// FullX87Precision, since on 32-bit Windows the host decides the x87 precision.
#if LDBL_MANT_DIG == 64
constexpr bool kFastPathAvailable = true;
#else
constexpr bool kFastPathAvailable = false;
#endif

constexpr char16_t kDigitPairs[] =
    u"00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    u"40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    u"8081828384858687888990919293949596979899";

void WriteDigitPair(char16_t* out, std::uint32_t v) {
  std::memcpy(out, kDigitPairs + std::size_t{2} * v, 2 * sizeof(char16_t));
}

// The four decimal digits of v (below 10^4), leading zeros included.
void WriteFourDigits(char16_t* out, std::uint32_t v) {
  WriteDigitPair(out, v / 100);
  WriteDigitPair(out + 2, v % 100);
}

void FinishDigits(Rounded& r, int exp10) {
  while (r.count > 1 && r.digits[r.count - 1] == u'0') --r.count;
  r.exponent = exp10 + 1;
}

// Sixteen units from `from` placed at `to`, in one store of their size.
void PlaceSixteen(char16_t* to, const char16_t* from) { std::memcpy(to, from, 16 * sizeof(char16_t)); }

// The usual magnitudes without the general conversion: scale to fifteen integer digits with one exact power
// of ten (an error below 2^-13 at that size) and round, unless the value lies so close to a half that the
// error could decide the direction.
QUILLET_FULL_PRECISION_WORK bool RoundTo15FastAtFullPrecision(long double magnitude, Rounded& r) {
  // log10(2) times the binary exponent: the decimal exponent or one below it. The x87 format keeps the
  // biased binary exponent in bits 64-78, read straight rather than through the library's ilogb.
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &magnitude, sizeof bytes);
  const int binaryExponent = ((bytes[9] & 0x7F) << 8 | bytes[8]) - 16383;
  int exp10 = (binaryExponent * 78913) >> 18;
  long double scaled = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = kSignificantDigits - 1 - exp10;
    if (k < -kMaxExactPow10 || k > kMaxExactPow10) return false;
    scaled = k >= 0 ? magnitude * ExactPow10(k) : magnitude / ExactPow10(-k);
    if (scaled < 1e15L) break;
    ++exp10;
  }
  if (!(scaled >= 1e14L && scaled < 1e15L)) return false;
  // Rounded to the nearest whole number by one addition: with 2^63 added, the 64-bit significand has no
  // place left for a fraction, and it then holds 2^63 plus the rounded value. (A conversion that truncates
  // would switch the FPU's rounding mode twice per number, and rint is microcoded and slow.)
  const long double biased = scaled + 0x1p63L;
  const long double nearest = biased - 0x1p63L;
  if (std::fabs(std::fabs(scaled - nearest) - 0.5L) < 1e-3L) return false;
  std::uint64_t significand;
  std::memcpy(&significand, &biased, sizeof significand);
  std::uint64_t m = significand - (std::uint64_t(1) << 63);
  if (m == 1000000000000000u) {
    m = 100000000000000u;
    ++exp10;
  }
  // Exactly fifteen digits, the first not zero, in groups of four that do not wait for each other.
  const auto high = static_cast<std::uint32_t>(m / 100000000u);  // seven digits
  const auto low = static_cast<std::uint32_t>(m % 100000000u);   // eight
  r.digits[0] = char16_t(u'0' + high / 1000000);
  WriteDigitPair(r.digits + 1, high / 10000 % 100);
  WriteFourDigits(r.digits + 3, high % 10000);
  WriteFourDigits(r.digits + 7, low / 10000);
  WriteFourDigits(r.digits + 11, low % 10000);
  r.count = kSignificantDigits;
  FinishDigits(r, exp10);
  return true;
}

bool RoundTo15Fast(long double magnitude, Rounded& r) {
  if (!kFastPathAvailable || !(magnitude >= 1e-12L && magnitude < 1e40L)) return false;
  [[maybe_unused]] const FullX87Precision full;
  return RoundTo15FastAtFullPrecision(magnitude, r);
}

Rounded RoundTo15(long double magnitude) {
  Rounded r;
  std::fill(std::begin(r.digits), std::end(r.digits), u'0');
  r.count = 0;
  if (RoundTo15Fast(magnitude, r)) return r;
  // to_chars rounds correctly from the full precision and never looks at the locale.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                 kSignificantDigits - 1);
  const char* p = buf;
  const char* end = res.ptr;
  while (p != end && *p != 'e') {
    if (*p >= '0' && *p <= '9' && r.count < kSignificantDigits) r.digits[r.count++] = char16_t(*p);
    ++p;
  }
  int exp10 = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
  FinishDigits(r, exp10);
  return r;
}

char16_t* WriteDecimal(char16_t* out, int n) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  // An int's 11 characters at most always fit, so to_chars never fails here and wrote buf up to res.ptr.
  // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign): the check follows to_chars' failure path.
  for (const char* c = buf; c != res.ptr; ++c) *out++ = char16_t(*c);
  return out;
}

}  // namespace

char16_t* WriteGeneralNumberText(char16_t* out, long double value, char16_t separator) {
  if (std::isnan(value)) {
    *out++ = u'N';
    *out++ = u'A';
    *out++ = u'N';
    return out;
  }
  if (std::isinf(value)) {
    if (value < 0) *out++ = u'-';
    *out++ = u'I';
    *out++ = u'N';
    *out++ = u'F';
    return out;
  }
  if (value == 0) {
    *out++ = u'0';
    return out;
  }
  if (value < 0) *out++ = u'-';
  const Rounded r = RoundTo15(std::fabs(value));
  const int n = r.count;
  const int e = r.exponent;
  // The digits go out sixteen at a time; what lies beyond the text's end is written over by whatever the
  // caller writes next (the room asked for covers it).
  if (e > 15 || e < -3) {
    out[0] = r.digits[0];
    if (n > 1) {
      out[1] = separator;
      PlaceSixteen(out + 2, r.digits + 1);
      out += n + 1;
    } else {
      out += 1;
    }
    *out++ = u'E';
    if (e - 1 < 0) *out++ = u'-';
    return WriteDecimal(out, std::abs(e - 1));
  }
  if (e >= 1) {
    // The whole part; a whole number's padding zeros come with it.
    PlaceSixteen(out, r.digits);
    if (n <= e) return out + e;
    out[e] = separator;
    PlaceSixteen(out + e + 1, r.digits + e);
    return out + n + 1;
  }
  // Below 1: "0", the separator, then -e zeros before the digits.
  PlaceSixteen(out, u"0.000000000000000");
  out[1] = separator;
  PlaceSixteen(out + 2 - e, r.digits);
  return out + 2 - e + n;
}

void AppendGeneralNumberText(std::u16string& out, long double value, char16_t separator) {
  char16_t buf[kMaxGeneralNumberText];
  out.append(buf, WriteGeneralNumberText(buf, value, separator));
}

std::u16string GeneralNumberText(long double value, char16_t separator) {
  std::u16string out;
  AppendGeneralNumberText(out, value, separator);
  return out;
}

namespace {

// Beyond these decimal magnitudes the answer is known without converting: the extended type ends near
// 1.19E4932 and its smallest subnormal lies near 3.65E-4951.
constexpr std::int64_t kOverflowMagnitude = 4933;
constexpr std::int64_t kUnderflowMagnitude = -4952;

}  // namespace

bool DecimalToExtended(bool negative, std::string_view digits, std::int64_t exp10, long double& value) {
  std::size_t first = 0;
  while (first < digits.size() && digits[first] == '0') ++first;
  digits.remove_prefix(first);
  // Trailing zeros only lengthen the text that the library conversion has to read.
  while (!digits.empty() && digits.back() == '0') {
    digits.remove_suffix(1);
    ++exp10;
  }
  if (digits.empty()) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }
  if (digits.size() <= 19) {
    std::uint64_t m = 0;
    for (char c : digits) m = m * 10 + std::uint64_t(c - '0');
    return DecimalToExtended(negative, m, exp10, value);
  }
  // The magnitude is 0.digits x 10^(count + exp10).
  const std::int64_t magnitude = std::int64_t(digits.size()) + exp10;
  if (magnitude > kOverflowMagnitude) return false;
  if (magnitude < kUnderflowMagnitude) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }
  // Only digits, 'e' and '-': nothing here that a locale's decimal point could change.
  std::string text;
  text.reserve(digits.size() + 24);
  text.append(digits);
  text += 'e';
  char buf[24];
  text.append(buf, std::to_chars(buf, buf + sizeof buf, exp10).ptr);
  errno = 0;
  long double v = std::strtold(text.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(v)) return false;
  value = negative ? -v : v;
  return true;
}

bool DecimalToExtended(bool negative, std::uint64_t mantissa, std::int64_t exp10, long double& value) {
  if (mantissa == 0) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }
  long double v;
  if (kFastPathAvailable && exp10 >= -kMaxExactPow10 && exp10 <= kMaxExactPow10) {
    [[maybe_unused]] const FullX87Precision full;
    v = ScaleExactly(mantissa, int(exp10));
  } else {
    char buf[48];
    char* p = std::to_chars(buf, buf + 20, mantissa).ptr;
    int count = int(p - buf);
    const std::int64_t magnitude = count + exp10;
    if (magnitude > kOverflowMagnitude) return false;
    if (magnitude < kUnderflowMagnitude) {
      value = negative ? -0.0L : 0.0L;
      return true;
    }
    *p++ = 'e';
    p = std::to_chars(p, buf + sizeof buf - 1, exp10).ptr;
    *p = '\0';
    errno = 0;
    v = std::strtold(buf, nullptr);
    if (errno == ERANGE && std::isinf(v)) return false;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace runtime
