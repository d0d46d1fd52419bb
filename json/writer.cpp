// The text writer: compact JSON through a pointer into the output, with room made before each piece rather
// than checked per code unit; nothing is written for what has no form.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/detail/byte_scan.h"
#include "json/detail/text_output.h"
#include "json/uQjJSON.h"
#include "runtime/number_text.h"
#include "runtime/unit_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The bytes of a narrow text that cannot go out as they are (a narrow text holds no surrogate).
constexpr struct NarrowCare {
  bool care[256] = {};
  constexpr NarrowCare() {
    for (int c = 0; c < 0x20; ++c) care[c] = true;
    care[int('"')] = care[int('/')] = care[int('\\')] = true;
  }
  constexpr bool operator[](unsigned char c) const { return care[c]; }
} kNarrowCare;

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
  std::u16string Finish() { return out_.Take(); }

  void Value(const TqjJSONbase* value) {
    if (value == nullptr) return;
    switch (value->ValueClass()) {
      case TqjValueClass::Number:
        Number(static_cast<const TqjJSONnumber*>(value)->GetExtended());
        break;
      case TqjValueClass::String:
        String(static_cast<const TqjJSONstring*>(value)->FValue);
        break;
      case TqjValueClass::Boolean:
        if (static_cast<const TqjJSONboolean*>(value)->FValue) {
          out_.Put(u"true", 4);
        } else {
          out_.Put(u"false", 5);
        }
        break;
      case TqjValueClass::Null:
        out_.Put(u"null", 4);
        break;
      case TqjValueClass::List:
        Elements(value, u'[', u']');
        break;
      case TqjValueClass::Pair: {
        const auto* pair = static_cast<const TqjJSONobjectmethod*>(value);
        const TqjJSONbase* inner = pair->FValue.get();
        __builtin_prefetch(inner);  // while the name goes out
        String(pair->FName);
        out_.Put(u':');
        Value(inner);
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
  void Elements(const TqjJSONbase* container, char16_t open, char16_t close) {
    out_.Put(open);
    // A class derived from a list or an object is written as its Count and Child answer. The library's own
    // two are walked directly, a few elements ahead fetched into the cache while one goes out: the values
    // lie apart in memory, and that wait is most of writing a large tree.
    if (container->IsExactClass()) {
      const auto* list = static_cast<const TqjJSONcustomlist*>(container);
      TqjJSONbase* const* elements = list->Slots();
      const std::size_t n = list->fCount;
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(elements[i + kAhead]);
        if (i > 0) out_.Put(u',');
        Value(elements[i]);
      }
    } else {
      const std::int32_t n = container->GetCount();
      for (std::int32_t i = 0; i < n; ++i) {
        if (i > 0) out_.Put(u',');
        Value(container->GetChild(i));
      }
    }
    out_.Put(close);
  }

  void Number(long double v) {
    char16_t* out = out_.Room(runtime::kMaxGeneralNumberText);
    // Below the smallest normal extended value (zeros of either sign, subnormals) the text is a bare 0.
    if (std::fabs(v) < LDBL_MIN) {
      *out = u'0';
      out_.Advance(out + 1);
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
      out_.Advance(out + count);
      return;
    }
    out_.Advance(runtime::WriteGeneralNumberText(out, v, u'.'));
  }

  void String(const TqjText& text) {
    if (text.IsWide()) return String(text.WideView());
    // A narrow text has no surrogates: only control units and the three escaped marks need care. Each unit is
    // widened as it is checked, into room made for the rest of the text and the closing quotation mark.
    const unsigned char* p = text.NarrowView().data();
    const unsigned char* const end = p + text.size();
    char16_t* out = out_.Room(text.size() + 2);
    *out++ = u'"';
    while (p != end) {
#if defined(__SSE2__)
      if (end - p >= 16) {
        // Sixteen units widened at once (the room holds them all); those before the first that needs care
        // are kept.
        const qjscan::ByteLanes bytes{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
        const unsigned care = static_cast<unsigned>(_mm_movemask_epi8(
            qjscan::Any(qjscan::Equal(bytes, u'"'), qjscan::Equal(bytes, u'/'), qjscan::Equal(bytes, u'\\'),
                        qjscan::AtMost(bytes, 0x1F))
                .v));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes.v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes.v, zero));
        const unsigned clean = care == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(care));
        p += clean;
        out += clean;
        if (care == 0) continue;
      }
#endif
      const unsigned char c = *p++;
      if (!kNarrowCare[c]) {
        *out++ = c;
        continue;
      }
      out_.Advance(out);
      Escape(c);
      out = out_.Room(std::size_t(end - p) + 1);
    }
    *out++ = u'"';
    out_.Advance(out);
  }

  void String(std::u16string_view s) {
    out_.Put(u'"');
    const char16_t* p = s.data();
    const char16_t* const end = p + s.size();
    while (p != end) {
      const char16_t* run = FindCare(p, end);
      out_.Put(p, std::size_t(run - p));
      p = run;
      if (p == end) break;
      const char16_t c = *p++;
      if (IsSurrogate(c)) {
        if (c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
          // A proper pair goes out as it is.
          char16_t* out = out_.Room(2);
          out[0] = c;
          out[1] = *p++;
          out_.Advance(out + 2);
        } else {
          out_.Put(u'\uFFFD');  // an unpaired surrogate, as a trip through UTF-8 leaves it
        }
        continue;
      }
      Escape(c);
    }
    out_.Put(u'"');
  }

  // A control unit, a quotation mark, a solidus or a backslash, as its escape.
  void Escape(char16_t c) {
    char16_t* out = out_.Room(6);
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
    out_.Advance(out + n);
  }

  // How many elements ahead of the one going out are fetched.
  static constexpr std::size_t kAhead = 4;

  qjtext::TextOutput out_;
};

std::u16string TqjJSON::GenerateText(const TqjJSONbase* obj) {
  if (obj == nullptr) return {};
  Writer writer;
  writer.Value(obj);
  return writer.Finish();
}
