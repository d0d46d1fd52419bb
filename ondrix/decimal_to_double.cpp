// Decimal number text to double with correct rounding (halfway cases to even, every digit counted), for
// Duktape's number parsing (ondrix/duktape-decimal-parse.patch): JSON.parse, number literals, Number() and
// parseFloat all come through it. Duktape has checked the syntax for its context; this only converts.
#include <charconv>
#include <limits>
#include <system_error>

#include "ondrix/duktape_hooks.h"
#include "runtime/x87_precision.h"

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
  // The exponent saturates far beyond any position a text in memory can reach (the position's size is at
  // most the text's length), so the sum keeps its sign however many digits either part has.
  constexpr long long kSaturated = 1LL << 60;
  long long exponent = 0;
  bool negative = false;
  if (p != end) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
      if (exponent < kSaturated) exponent = exponent * 10 + (*p - '0');
    }
  }
  return position + (negative ? -exponent : exponent) >= 0;
}

// The static C++ runtime's conversion computes its short cases on the x87 unit on 32-bit Windows: one product
// of two exact doubles, correctly rounded only when the unit rounds to double precision. The engine's own
// setting (the unit's full significand, which the runtime's other routines want) would round twice.
QUILLET_FULL_PRECISION_WORK std::from_chars_result ConvertAtDoublePrecision(const char* begin, const char* end,
                                                                           double& value) {
  return std::from_chars(begin, end, value, std::chars_format::general);
}

}  // namespace

// Digits with an optional point and exponent, no sign: stores their value in *out and gives 1, or gives 0
// (and stores nothing) for text that holds no number, leaving the conversion to Duktape.
extern "C" int ondrix_decimal_to_double(const char* begin, const char* end, double* out) {
  double value = 0;
  std::from_chars_result result;
  {
    [[maybe_unused]] const runtime::DoubleX87Precision doublePrecision;
    result = ConvertAtDoublePrecision(begin, end, value);
  }
  if (result.ec == std::errc::result_out_of_range) {
    value = AboveRange(begin, end) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    return 0;
  }
  *out = value;
  return 1;
}
