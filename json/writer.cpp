// The text writer: compact JSON into one output buffer that it fills through a pointer, with room made
// before each piece rather than checked per code unit; nothing is written for what has no form.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>


#include "json/uQjJSON.h"
#include "runtime/number_text.h"
#include "runtime/unit_scan.h"

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

inline bool IsSurrogate(char16_t c) { return (c & 0xF800) == 0xD800; }

// Whether v is a whole number (below 2^62 in magnitude); if so, `magnitude` is |v|.
bool WholeMagnitude(long double v, std::uint64_t& magnitude) {
#if LDBL_MANT_DIG == 64 && !defined(_WIN32)
  // With 2^63 added the x87 format's 64-bit significand has no place left for a fraction: the sum is |v|
  // rounded, and the significand (the first eight bytes) holds 2^63 plus it. One addition instead of rint,
  // which is microcoded and slow, and of a truncating conversion, which switches the FPU's rounding mode.
  // (On 32-bit Windows the host may have cut the FPU's precision to 53 bits, and the sum would round.)
  const long double a = std::fabs(v);
  const long double biased = a + 0x1p63L;
  if (biased - 0x1p63L != a) return false;
  std::uint64_t significand;
  std::memcpy(&significand, &biased, sizeof significand);
  magnitude = significand - (std::uint64_t(1) << 63);
  return true;
#else
  if (std::rint(v) != v) return false;
  magnitude = static_cast<std::uint64_t>(std::fabs(v));
  return true;
#endif
}

// Whether a unit cannot go out as it is: a control unit, a quotation mark, a solidus, a backslash or a
// surrogate (which goes out unchanged only as half of a proper pair).
inline bool NeedsCare(char16_t c) {
  return c < 0x20 || c == u'"' || c == u'/' || c == u'\\' || IsSurrogate(c);
}

// The first unit from p on that NeedsCare, or end.
const char16_t* FindCare(const char16_t* p, const char16_t* end) {
  using namespace runtime::scan;
  return FindFirst(
      p, end,
      [](auto v) {
        return Any(Equal(v, u'"'), Equal(v, u'/'), Equal(v, u'\\'), AtMost(v, 0x1F), MaskedEqual(v, 0xF800, 0xD800));
      },
      NeedsCare);
}

}  // namespace

class TqjJSON::Writer {
 public:
  std::u16string Finish() {
    out_.resize(pos_);
    return std::move(out_);
  }

  void Value(const TqjJSONbase* value) {
    if (value == nullptr) return;
    switch (value->ValueClass()) {
      case TqjValueClass::Number:
        Number(static_cast<const TqjJSONnumber*>(value)->GetExtended());
        break;
      case TqjValueClass::String:
        String(static_cast<const TqjJSONstring*>(value)->FValue.View());
        break;
      case TqjValueClass::Boolean:
        if (static_cast<const TqjJSONboolean*>(value)->FValue) {
          Text(u"true", 4);
        } else {
          Text(u"false", 5);
        }
        break;
      case TqjValueClass::Null:
        Text(u"null", 4);
        break;
      case TqjValueClass::List:
        Elements(value, u'[', u']');
        break;
      case TqjValueClass::Pair: {
        const auto* pair = static_cast<const TqjJSONobjectmethod*>(value);
        String(pair->FName.View());
        *Room(1) = u':';
        ++pos_;
        Value(pair->FValue.get());
        break;
      }
      case TqjValueClass::Object:
        Elements(value, u'{', u'}');
        break;
      case TqjValueClass::Base:
      case TqjValueClass::CustomList:
        break;
    }
  }

 private:
  // Room for n more units at the write position. The buffer doubles, so a text of any length costs a
  // constant number of copies per unit.
  char16_t* Room(std::size_t n) {
    if (out_.size() - pos_ < n) out_.resize(std::max(out_.size() * 2, pos_ + n + kFirstStep));
    return out_.data() + pos_;
  }

  void Text(const char16_t* text, std::size_t n) {
    std::memcpy(Room(n), text, n * sizeof(char16_t));
    pos_ += n;
  }

  void Unit(char16_t c) {
    *Room(1) = c;
    ++pos_;
  }

  void Elements(const TqjJSONbase* container, char16_t open, char16_t close) {
    Unit(open);
    // Through Count and Child, so that a class derived from a list or an object is written as it answers.
    const std::int32_t n = container->GetCount();
    for (std::int32_t i = 0; i < n; ++i) {
      if (i > 0) Unit(u',');
      Value(container->GetChild(i));
    }
    Unit(close);
  }

  void Number(long double v) {
    char16_t* out = Room(runtime::kMaxGeneralNumberText);
    // Below the smallest normal extended value (zeros of either sign, subnormals) the text is a bare 0.
    if (std::fabs(v) < LDBL_MIN) {
      *out = u'0';
      ++pos_;
      return;
    }
    // Whole numbers below 10^15 are their own general number text: their decimal digits.
    std::uint64_t magnitude;
    if (std::fabs(v) < 1e15L && WholeMagnitude(v, magnitude)) {
      if (v < 0) *out++ = u'-';
      char16_t digits[16];
      char16_t* d = digits + 16;
      do {
        *--d = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      const auto count = std::size_t(digits + 16 - d);
      std::memcpy(out, d, count * sizeof(char16_t));
      pos_ = std::size_t(out + count - out_.data());
      return;
    }
    pos_ = std::size_t(runtime::WriteGeneralNumberText(out, v, u'.') - out_.data());
  }

  void String(std::u16string_view s) {
    Unit(u'"');
    const char16_t* p = s.data();
    const char16_t* const end = p + s.size();
    while (p != end) {
      const char16_t* run = FindCare(p, end);
      Text(p, std::size_t(run - p));
      p = run;
      if (p == end) break;
      const char16_t c = *p++;
      if (IsSurrogate(c)) {
        if (c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
          // A proper pair goes out as it is.
          char16_t* out = Room(2);
          out[0] = c;
          out[1] = *p++;
          pos_ += 2;
        } else {
          Unit(u'\uFFFD');  // an unpaired surrogate, as a trip through UTF-8 leaves it
        }
        continue;
      }
      char16_t* out = Room(6);
      out[0] = u'\\';
      std::size_t n = 2;
      switch (c) {
        case u'\b': out[1] = u'b'; break;
        case u'\t': out[1] = u't'; break;
        case u'\n': out[1] = u'n'; break;
        case u'\f': out[1] = u'f'; break;
        case u'\r': out[1] = u'r'; break;
        case u'"':
        case u'/':
        case u'\\': out[1] = c; break;
        default:
          out[1] = u'u';
          out[2] = u'0';
          out[3] = u'0';
          out[4] = kHex[c >> 4];
          out[5] = kHex[c & 0xF];
          n = 6;
          break;
      }
      pos_ += n;
    }
    Unit(u'"');
  }

  static constexpr std::size_t kFirstStep = 25000;

  std::u16string out_;
  std::size_t pos_ = 0;
};

std::u16string TqjJSON::GenerateText(const TqjJSONbase* obj) {
  if (obj == nullptr) return {};
  Writer writer;
  writer.Value(obj);
  return writer.Finish();
}
