/*
 * Implements the variant's factories, kind tests, conversions to double, Boolean, 32-bit integer
 * and text, and equality. Each conversion switches on the kind tag and reads the matching union
 * member: integer kinds through the signed or unsigned 64-bit member, currency as signed
 * ten-thousandths. Text kinds go through one decimal reader that uses the platform's decimal
 * separator. Kinds with no conversion drop out of the switch and throw EVariantTypeCastError
 * naming both kinds. Rounding to integers sends halves to even everywhere.
 */
#include "runtime/variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/decimal_separator.h"
#include "runtime/errors.h"
#include "runtime/number_text.h"

namespace runtime {

namespace {

// Indexed by the enumerator's value, so the order must follow VarType's declaration: eighteen
// names for eighteen kinds.
constexpr const char* kNames[] = {
    "Empty",   "Null",     "Smallint", "Integer", "Single",   "Double", "Currency", "Date",   "OleStr",
    "Boolean", "ShortInt", "Byte",     "Word",    "LongWord", "Int64",  "UInt64",   "String", "UnicodeString",
};

// Gives for example "Could not convert variant of type (Null) into type (Double)".
std::string ConversionMessage(VarType from, VarType to) {
  std::string msg = "Could not convert variant of type (";
  msg += VarTypeName(from);
  msg += ") into type (";
  msg += VarTypeName(to);
  msg += ")";
  return msg;
}

// On x87 a computed double may stay in an 80-bit register with more precision than a double has; going
// through memory makes it the 64-bit float that callers are promised.
double Rounded(double d) {
  volatile double stored = d;
  return stored;
}

// Space plus tab, line feed, vertical tab, form feed and carriage return (U+0009..U+000D).
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Reads a whole text as a decimal number: blanks around it, an optional sign, digits with at most one
// separator (digits on at least one side of it), an optional exponent. Anything else is no number.
bool ReadDecimal(std::u16string_view text, char16_t separator, double& out) {
  std::size_t i = 0;
  std::size_t n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  while (n > i && IsSpace(text[n - 1])) --n;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // All mantissa digits, leading zeros included, go into one string without the separator; exp10
  // records where the point stood, so "12.50" gives "1250" and -2.
  std::string digits;
  std::int64_t exp10 = 0;
  bool any = false;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    digits += char(text[i++]);
    any = true;
  }
  if (i < n && text[i] == separator) {
    ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
      digits += char(text[i++]);
      --exp10;
      any = true;
    }
  }
  // A digit is needed on at least one side of the separator: "5." and ".5" pass, while ".", a lone
  // sign and blank text fail.
  if (!any) return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool negExp = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negExp = text[i++] == u'-';
    // An exponent marker must be followed by digits, so "1e" and "1e+" are no number.
    if (i == n || text[i] < u'0' || text[i] > u'9') return false;
    std::int64_t e = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
      // Past eight digits the exponent stops growing, but its remaining digits are still consumed,
      // so e cannot overflow.
      if (e < 100000000) e = e * 10 + (text[i] - u'0');
      ++i;
    }
    exp10 += negExp ? -e : e;
  }
  if (i != n) return false;
  long double v = 0;
  if (!DecimalToExtended(negative, digits, exp10, v)) return false;
  const double d = static_cast<double>(v);
  // Results too large for a double are refused rather than returned as infinity. Example: "
  // -1.25e2 " gives digits "125", exp10 0 and the result -125.
  if (std::isinf(d)) return false;
  out = d;
  return true;
}

// `lower` must already be lowercase; only A..Z in `text` are folded.
bool EqualsIgnoringAsciiCase(std::u16string_view text, std::u16string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + (u'a' - u'A'));
    if (c != lower[i]) return false;
  }
  return true;
}

// Halves go to the even neighbour, as the platform's rounding does.
double RoundHalfEven(double x) {
  double fl = std::floor(x);
  const double diff = x - fl;
  // 2.5 stays 2 and 3.5 becomes 4; for -2.5 the floor is -3 and fmod gives -1, so the result is
  // -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(fl, 2.0) != 0.0)) fl += 1.0;
  return fl;
}

std::int32_t CheckedInt32(double rounded) {
  // The range test is negated so that NaN, which fails both comparisons, also throws.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw ERangeError();
  return static_cast<std::int32_t>(rounded);
}

template <typename T>
void AppendInteger(std::u16string& out, T v) {
  // 24 chars hold any 64-bit integer: at most 20 digits or a sign and 19.
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void AppendPadded(std::u16string& out, int v, int width) {
  std::u16string digits;
  AppendInteger(digits, v);
  if (int(digits.size()) < width) out.append(std::size_t(width) - digits.size(), u'0');
  out += digits;
}

// Dates have no JSON form; an unambiguous ISO text is what callers that meet one get.
std::u16string DateText(double date) {
  // Non-finite values and dates more than three million days from day zero are shown as plain
  // numbers.
  if (!std::isfinite(date) || std::fabs(date) > 3e6) return GeneralNumberText(date, platform::DecimalSeparator());
  double dayPart = std::floor(date);
  // A fraction that rounds up to 86400 seconds carries into the next day, so 0.9999999 is midnight
  // of day 1.
  long long seconds = std::llround((date - dayPart) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    dayPart += 1;
  }
  // Days since 1970-01-01, then the civil-from-days conversion.
  long long z = static_cast<long long>(dayPart) - 25569 + 719468;
  // Floor division, so negative z lands in the previous 400-year era.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
  std::u16string out;
  AppendPadded(out, year, 4);
  out += u'-';
  AppendPadded(out, month, 2);
  out += u'-';
  AppendPadded(out, day, 2);
  if (seconds != 0) {
    out += u' ';
    AppendPadded(out, int(seconds / 3600), 2);
    out += u':';
    AppendPadded(out, int(seconds / 60 % 60), 2);
    out += u':';
    AppendPadded(out, int(seconds % 60), 2);
  }
  return out;
}

std::u16string CurrencyText(std::int64_t scaled, char16_t separator) {
  std::u16string out;
  // Subtracting from zero in unsigned arithmetic gives the magnitude even of the most negative
  // amount, which has no positive int64.
  std::uint64_t magnitude = scaled < 0 ? 0 - std::uint64_t(scaled) : std::uint64_t(scaled);
  if (scaled < 0) out += u'-';
  AppendInteger(out, magnitude / 10000);
  int frac = int(magnitude % 10000);
  if (frac != 0) {
    int width = 4;
    // Trailing zeros are dropped and the width shrinks with them: 15000 gives "1" and 5 at width
    // 1, so "1.5"; 50 gives "0" and 5 padded to "005".
    while (frac % 10 == 0) {
      frac /= 10;
      --width;
    }
    out += separator;
    AppendPadded(out, frac, width);
  }
  return out;
}

}  // namespace

EVariantTypeCastError::EVariantTypeCastError(VarType from, VarType to)
    : std::runtime_error(ConversionMessage(from, to)), from_(from), to_(to) {}

const char* VarTypeName(VarType type) noexcept {
  const auto i = static_cast<std::size_t>(type);
  return i < std::size(kNames) ? kNames[i] : "Unknown";
}

Variant Variant::MakeNull() noexcept { return Variant(VarType::Null); }

Variant Variant::MakeCurrency(double v) noexcept {
  const double scaled = RoundHalfEven(v * 10000.0);
  // kLimit is 2^63; amounts at or beyond it in either direction clamp to the int64 limits.
  // Example: 1.23456 scales to 12345.6 and rounds to 12346.
  constexpr double kLimit = 9.2233720368547758e18;
  return MakeCurrencyScaled(scaled >= kLimit    ? std::numeric_limits<std::int64_t>::max()
                            : scaled <= -kLimit ? std::numeric_limits<std::int64_t>::min()
                                                : static_cast<std::int64_t>(scaled));
}

Variant Variant::MakeCurrencyScaled(std::int64_t tenThousandths) noexcept {
  Variant v(VarType::Currency);
  v.u_.i = tenThousandths;
  return v;
}

Variant Variant::MakeDate(double d) noexcept {
  Variant v(VarType::Date);
  v.u_.d = d;
  return v;
}

Variant Variant::MakeOleStr(std::u16string s) noexcept {
  Variant v(std::move(s));
  v.type_ = VarType::OleStr;
  return v;
}

Variant Variant::MakeString(std::u16string s) noexcept {
  Variant v(std::move(s));
  v.type_ = VarType::String;
  return v;
}

bool Variant::IsNumeric() const noexcept {
  switch (type_) {
    case VarType::Smallint:
    case VarType::Integer:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Boolean:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::Int64:
    case VarType::UInt64:
      return true;
    default:
      return false;
  }
}

bool Variant::IsText() const noexcept {
  return type_ == VarType::OleStr || type_ == VarType::String || type_ == VarType::UnicodeString;
}

double Variant::ToDouble() const {
  switch (type_) {
    case VarType::Empty:
      return 0.0;
    case VarType::Smallint:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Int64:
      return Rounded(static_cast<double>(u_.i));
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::UInt64:
      return Rounded(static_cast<double>(u_.u));
    case VarType::Single:
      return u_.f;
    case VarType::Double:
    case VarType::Date:
      return u_.d;
    case VarType::Currency:
      return Rounded(static_cast<double>(u_.i) / 10000.0);
    case VarType::Boolean:
      return u_.b ? -1.0 : 0.0;
    case VarType::OleStr:
    case VarType::String:
    case VarType::UnicodeString: {
      double d = 0;
      // With a comma separator "1.5" does not read, and the call throws.
      if (ReadDecimal(text_, platform::DecimalSeparator(), d)) return d;
      break;
    }
    case VarType::Null:
      break;
  }
  throw EVariantTypeCastError(type_, VarType::Double);
}

bool Variant::ToBoolean() const {
  switch (type_) {
    case VarType::Empty:
      return false;
    case VarType::Boolean:
      return u_.b;
    case VarType::Smallint:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Int64:
    case VarType::Currency:
      return u_.i != 0;
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::UInt64:
      return u_.u != 0;
    case VarType::Single:
      return u_.f != 0;
    case VarType::Double:
    case VarType::Date:
      return u_.d != 0;
    case VarType::OleStr:
    case VarType::String:
    case VarType::UnicodeString: {
      // "TRUE" and "False" match too. Other texts go to the number reader, so "0.0" is false and
      // "yes" throws.
      if (EqualsIgnoringAsciiCase(text_, u"true")) return true;
      if (EqualsIgnoringAsciiCase(text_, u"false")) return false;
      double d = 0;
      if (ReadDecimal(text_, platform::DecimalSeparator(), d)) return d != 0;
      break;
    }
    case VarType::Null:
      break;
  }
  throw EVariantTypeCastError(type_, VarType::Boolean);
}

std::int32_t Variant::ToInteger() const {
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::Boolean:
      return u_.b ? -1 : 0;
    case VarType::Smallint:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Int64:
      if (u_.i < std::numeric_limits<std::int32_t>::min() || u_.i > std::numeric_limits<std::int32_t>::max()) {
        throw ERangeError();
      }
      return static_cast<std::int32_t>(u_.i);
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::UInt64:
      // Unsigned kinds above 2147483647, such as a LongWord of 3000000000, throw; there is no
      // lower bound to check.
      if (u_.u > std::uint64_t(std::numeric_limits<std::int32_t>::max())) throw ERangeError();
      return static_cast<std::int32_t>(u_.u);
    case VarType::Single:
      return CheckedInt32(RoundHalfEven(u_.f));
    case VarType::Double:
    case VarType::Date:
      return CheckedInt32(RoundHalfEven(u_.d));
    case VarType::Currency: {
      // Integer arithmetic: a double would lose the last digits of large amounts.
      std::int64_t q = u_.i / 10000;
      const std::int64_t r = u_.i % 10000;
      // Division truncates toward zero, so r has the amount's sign: 25000 gives 2 and 35000 gives
      // 4; -25000 gives -2, and -35000 (q -3, r -5000) gives -4.
      if (r > 5000 || (r == 5000 && q % 2 != 0)) ++q;
      if (r < -5000 || (r == -5000 && q % 2 != 0)) --q;
      if (q < std::numeric_limits<std::int32_t>::min() || q > std::numeric_limits<std::int32_t>::max()) {
        throw ERangeError();
      }
      return static_cast<std::int32_t>(q);
    }
    case VarType::OleStr:
    case VarType::String:
    case VarType::UnicodeString: {
      double d = 0;
      // The text is read as a double and rounded like one, so "2.5" gives 2.
      if (ReadDecimal(text_, platform::DecimalSeparator(), d)) return CheckedInt32(RoundHalfEven(d));
      break;
    }
    case VarType::Null:
      break;
  }
  throw EVariantTypeCastError(type_, VarType::Integer);
}

std::u16string Variant::ToText() const {
  std::u16string out;
  switch (type_) {
    case VarType::Empty:
    case VarType::Null:
      break;
    case VarType::Boolean:
      // Capitalised, unlike the words ToBoolean accepts.
      out = u_.b ? u"True" : u"False";
      break;
    case VarType::Smallint:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Int64:
      AppendInteger(out, u_.i);
      break;
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::UInt64:
      AppendInteger(out, u_.u);
      break;
    case VarType::Single:
      AppendGeneralNumberText(out, u_.f, platform::DecimalSeparator());
      break;
    case VarType::Double:
      AppendGeneralNumberText(out, u_.d, platform::DecimalSeparator());
      break;
    case VarType::Currency:
      out = CurrencyText(u_.i, platform::DecimalSeparator());
      break;
    case VarType::Date:
      out = DateText(u_.d);
      break;
    case VarType::OleStr:
    case VarType::String:
    case VarType::UnicodeString:
      out = text_;
      break;
  }
  return out;
}

bool operator==(const Variant& a, const Variant& b) noexcept {
  // The kinds must match first, so Integer 1 and Double 1.0, or a String and a UnicodeString with
  // the same text, are unequal.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case VarType::Empty:
    case VarType::Null:
      return true;
    case VarType::Boolean:
      return a.u_.b == b.u_.b;
    case VarType::Single:
      return a.u_.f == b.u_.f;
    case VarType::Double:
    case VarType::Date:
      // Compared as doubles: NaN is unequal to itself, and 0.0 equals -0.0.
      return a.u_.d == b.u_.d;
    case VarType::OleStr:
    case VarType::String:
    case VarType::UnicodeString:
      return a.text_ == b.text_;
    default:
      // The remaining kinds are the signed and unsigned integers and currency, which compare their
      // 64-bit member bit for bit.
      return a.u_.i == b.u_.i;
  }
}

}  // namespace runtime
