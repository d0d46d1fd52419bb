// Decimal number text to double with correct rounding (halfway cases to even, every digit counted), for
// Duktape's number parsing (ondrix/duktape-decimal-parse.patch): JSON.parse, number literals, Number() and
// parseFloat all come through it. Duktape has checked the syntax for its context; this only converts.
#include <charconv>
#include <limits>
#include <system_error>

namespace {

// Whether text that `from_chars` found out of range lies above the range (else it lies below, towards zero):
// the decimal exponent of its first non-zero digit decides. Zero itself is never out of range.
bool AboveRange(const char* p, const char* end) {
  long long position = 0;  // of the first non-zero digit: 0 for the units, -1 for the tenths...
  bool seen = false;
  bool fraction = false;
  for (; p != end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      fraction = true;
    } else if (!seen && *p != '0') {
      seen = true;
      if (fraction) --position;
    } else if (seen && !fraction) {
      ++position;
    } else if (!seen && fraction) {
      --position;
    }
  }
  long long exponent = 0;
  bool negative = false;
  if (p != end) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Beyond a million the sign alone decides; the cap keeps the sum from overflowing.
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    }
  }
  return position + (negative ? -exponent : exponent) >= 0;
}

}  // namespace

// Digits with an optional point and exponent, no sign: stores their value in *out and gives 1, or gives 0
// (and stores nothing) for text that holds no number, leaving the conversion to Duktape.
extern "C" int ondrix_decimal_to_double(const char* begin, const char* end, double* out) {
  double value = 0;
  const std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = AboveRange(begin, end) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    return 0;
  }
  *out = value;
  return 1;
}
