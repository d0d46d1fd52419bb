#include "platform/number_text.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

constexpr int kSignificantDigits = 15;

// Digits d1..dn (n <= 15, no trailing zeros) and E with |value| = 0.d1..dn x 10^E.
struct Rounded {
  char digits[kSignificantDigits];
  int count;
  int exponent;
};

// Powers of ten that the extended type holds exactly (5^27 still fits 64 bits).
constexpr int kMaxExactPow10 = 27;

long double ExactPow10(int n) {
  static const auto table = [] {
    struct T {
      long double v[kMaxExactPow10 + 1];
    } t{};
    long double p = 1;
    for (int i = 0; i <= kMaxExactPow10; ++i, p *= 10) t.v[i] = p;
    return t;
  }();
  return table.v[n];
}

// One multiplication or division of two exact operands rounds once, so the result is the correctly rounded
// one, provided the FPU computes with the full 64-bit significand. On 32-bit Windows the host decides the
// x87 precision, so there the library's conversions do all the work.
#if LDBL_MANT_DIG == 64 && !defined(_WIN32)
constexpr bool kFastPathAvailable = true;
#else
constexpr bool kFastPathAvailable = false;
#endif

void FinishDigits(Rounded& r, int exp10) {
  while (r.count > 1 && r.digits[r.count - 1] == '0') --r.count;
  r.exponent = exp10 + 1;
}

// The usual magnitudes without the general conversion: scale to fifteen integer digits with one exact power
// of ten (an error below 2^-13 at that size) and round, unless the value lies so close to a half that the
// error could decide the direction.
bool RoundTo15Fast(long double magnitude, Rounded& r) {
  if (!kFastPathAvailable || !(magnitude >= 1e-12L && magnitude < 1e40L)) return false;
  // log10(2) times the binary exponent: the decimal exponent or one below it.
  int exp10 = (std::ilogb(magnitude) * 78913) >> 18;
  long double scaled = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = kSignificantDigits - 1 - exp10;
    if (k < -kMaxExactPow10 || k > kMaxExactPow10) return false;
    scaled = k >= 0 ? magnitude * ExactPow10(k) : magnitude / ExactPow10(-k);
    if (scaled < 1e15L) break;
    ++exp10;
  }
  if (!(scaled >= 1e14L && scaled < 1e15L)) return false;
  auto m = static_cast<std::uint64_t>(scaled);
  const long double frac = scaled - static_cast<long double>(m);
  if (std::fabs(frac - 0.5L) < 1e-3L) return false;
  if (frac > 0.5L) ++m;
  if (m == 1000000000000000u) {
    m = 100000000000000u;
    ++exp10;
  }
  // Exactly fifteen digits, the first not zero.
  for (int i = kSignificantDigits - 1; i >= 0; --i, m /= 10) r.digits[i] = static_cast<char>('0' + m % 10);
  r.count = kSignificantDigits;
  FinishDigits(r, exp10);
  return true;
}

Rounded RoundTo15(long double magnitude) {
  Rounded r{};
  if (RoundTo15Fast(magnitude, r)) return r;
  // to_chars rounds correctly from the full precision and never looks at the locale.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                 kSignificantDigits - 1);
  const char* p = buf;
  const char* end = res.ptr;
  while (p != end && *p != 'e') {
    if (*p >= '0' && *p <= '9' && r.count < kSignificantDigits) r.digits[r.count++] = *p;
    ++p;
  }
  int exp10 = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
  FinishDigits(r, exp10);
  return r;
}

void AppendDecimal(std::u16string& out, int n) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

}  // namespace

void AppendGeneralNumberText(std::u16string& out, long double value, char16_t separator) {
  if (std::isnan(value)) {
    out += u"NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? u"-INF" : u"INF";
    return;
  }
  if (value == 0) {
    out += u'0';
    return;
  }
  if (value < 0) out += u'-';
  const Rounded r = RoundTo15(std::fabs(value));
  const int n = r.count;
  const int e = r.exponent;
  if (e > 15 || e < -3) {
    out += char16_t(r.digits[0]);
    if (n > 1) {
      out += separator;
      out.append(r.digits + 1, r.digits + n);
    }
    out += u'E';
    if (e - 1 < 0) out += u'-';
    AppendDecimal(out, std::abs(e - 1));
  } else if (e >= 1) {
    for (int i = 0; i < e; ++i) out += i < n ? char16_t(r.digits[i]) : u'0';
    if (n > e) {
      out += separator;
      out.append(r.digits + e, r.digits + n);
    }
  } else {
    out += u'0';
    out += separator;
    out.append(std::size_t(-e), u'0');
    out.append(r.digits, r.digits + n);
  }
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
    const long double m = static_cast<long double>(mantissa);
    v = exp10 >= 0 ? m * ExactPow10(int(exp10)) : m / ExactPow10(int(-exp10));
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

}  // namespace platform
