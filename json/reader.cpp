// The text reader: recursive descent straight over the text's units, no tokenizer. Every routine takes a
// cursor, reads one thing and advances it, or fails and leaves the cursor where it was.
//
// One reader, two kinds of unit: the UTF-16 units of ParseText, and the host's own bytes of ReadAnsiText
// (json/host_text_form.h: under a code page whose widening the bytes stand for exactly, or a UTF-8 text under
// any page). There every byte is one unit, ASCII stays ASCII and no byte above it widens below 0x80, so the
// grammar sees the same units either way; string contents, which are narrowed back to bytes and decoded as
// UTF-8 anyway, are then the bytes themselves. The host's text needs no UTF-16 copy at all.
//
// Speed comes from doing each thing once: a string is scanned once for its end and, when it holds no escape
// and no unit above ASCII (the usual case), copied straight from the text into its value; a number's digits
// are gathered into an integer while they are scanned; the elements of a list or object wait on one shared
// stack and go into their container in one exactly sized block; values come from the pool (json/detail/pool.h).

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/uQjJSON.h"
#include "json/detail/byte_scan.h"
#include "json/detail/shared_names.h"
#include "json/host_text_form.h"
#include "platform/ansi_codepage.h"
#include "platform/byte_order_mark.h"
#include "runtime/number_text.h"
#include "runtime/unit_scan.h"
#include "runtime/x87_precision.h"
#include "unicode/utf8.h"
#include "unicode/utf8_codec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
  char bytes[4];
  out.append(bytes, unicode::utf8::EncodeCodePoint(c, bytes));
}

template <typename Unit>
inline bool IsDigit(Unit c) { return c >= u'0' && c <= u'9'; }

template <typename Unit>
int HexValue(Unit c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Up to four hexadecimal digits from raw[at] on (fewer only where the content ends): their value, or -1 when
// there is none or one of them is no hexadecimal digit. `count` gets the number of units they take.
template <typename Unit>
std::int32_t ReadEscapedCode(std::basic_string_view<Unit> raw, std::size_t at, std::size_t& count) {
  count = raw.size() - at < 4 ? raw.size() - at : 4;
  if (count == 0) return -1;
  std::int32_t code = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int h = HexValue(raw[at + k]);
    if (h < 0) return -1;
    code = code * 16 + h;
  }
  return code;
}

// The first unit from p on that is a quotation mark, a backslash or (when `stopAboveAscii`) above U+007F;
// `end` when there is none.
template <bool stopAboveAscii, typename Unit>
const Unit* FindSpecial(const Unit* p, const Unit* end) {
  using namespace runtime::scan;
  using namespace qjscan;
  return FindFirst(
      p, end,
      [](auto v) {
        if constexpr (stopAboveAscii) return Any(Equal(v, u'"'), Equal(v, u'\\'), Above(v, 0x7F));
        return Any(Equal(v, u'"'), Equal(v, u'\\'));
      },
      [](Unit c) { return c == u'"' || c == u'\\' || (stopAboveAscii && c >= 0x80); });
}

// Past the white space (every unit up to U+0020) from p on. Indented texts are mostly white space, in runs of
// a line break and the indentation.
template <typename Unit>
const Unit* SkipWhiteSpaceRun(const Unit* p, const Unit* end) {
  using namespace runtime::scan;
  using namespace qjscan;
  return FindFirst(p, end, [](auto v) { return Above(v, 0x20); }, [](Unit c) { return c > 0x20; });
}

template <typename Unit>
bool Matches(const Unit* p, const Unit* end, const char16_t* word, std::size_t n) {
  if (std::size_t(end - p) < n) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (p[k] != word[k]) return false;
  }
  return true;
}

#if defined(__SSE2__)
// Eight digits' units as eight 16-bit lanes, the first in the lowest.
inline __m128i EightLanes(const char16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i EightLanes(const unsigned char* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// 10^n for the digits of one step, and the inverses of 5^n modulo 2^32: a multiple of 10^n divided by 2^n is
// a multiple of 5^n, which the inverse divides exactly.
struct StepPowers {
  std::uint32_t v[9];
};
constexpr StepPowers kPowerOfTen = [] {
  StepPowers t{};
  std::uint32_t p = 1;
  for (auto& power : t.v) {
    power = p;
    p *= 10;
  }
  return t;
}();
constexpr StepPowers kInverseOfPowerOfFive = [] {
  StepPowers t{};
  std::uint32_t power = 1;
  for (auto& inverse : t.v) {
    // Newton's iteration doubles the bits that are right; an odd number is its own inverse to three bits.
    std::uint32_t x = power;
    for (int i = 0; i < 4; ++i) x *= 2 - power * x;
    inverse = x;
    power *= 5;
  }
  return t;
}();
#else
// Four digits' units as the four 16-bit lanes of a word, the first in the low lane.
inline std::uint64_t FourLanes(const char16_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline std::uint64_t FourLanes(const unsigned char* p) {
  return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 32 | std::uint64_t(p[3]) << 48;
}
#endif

}  // namespace

template <typename Unit>
class TqjJSON::Reader {
 public:
  using Cursor = const Unit*;
  using Raw = std::basic_string_view<Unit>;

  Reader(const Unit* text, std::size_t size) : end_(text + size), pool_(qjpool::ThreadCursor()) {}
  ~Reader() { DropPending(0); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::unique_ptr<TqjJSONbase> ParseValue(Cursor& cur);

 private:
  // Where a string's text is: straight in the input (`raw`, ASCII without escapes), or decoded into the
  // buffer the caller gave.
  struct StringText {
    Raw raw;
    std::u16string_view decoded;
    bool isRaw = false;

    void AssignTo(TqjText& target, qjpool::Cursor& pool) const {
      if (!isRaw) return target.Assign(decoded, pool);
      // A raw content is ASCII: one byte per unit, copied (or narrowed) straight from the text.
      if constexpr (sizeof(Unit) == 1) {
        target.AssignUnits(raw.data(), raw.size(), pool);
      } else {
        target.AssignAsciiUnits(raw.data(), raw.size(), pool);
      }
    }
  };

  void SkipWhiteSpace(Cursor& p) const {
    if (p != end_ && *p >= 0x21) return;
    p = SkipWhiteSpaceRun(p, end_);
  }
  // The library's own classes need no more than the pool's plain alignment, so the reader carves them exactly
  // (the class-level `new` pads blocks whose size is a multiple of 16, in case a derived class needs it).
  template <typename T, typename... Args>
  std::unique_ptr<TqjJSONbase> Make(Args... args) {
    static_assert(alignof(T) <= qjpool::kBlockAlignment, "the reader's values are carved at the pool's plain alignment");
    void* memory = qjpool::Allocate(pool_, sizeof(T));
    try {
      return std::unique_ptr<TqjJSONbase>(::new (memory) T(args...));
    } catch (...) {
      qjpool::Free(memory);
      throw;
    }
  }
  std::unique_ptr<TqjJSONbase> ParseNumber(Cursor& cur);
  Cursor GatherDigits(Cursor p, std::uint64_t& mantissa, int& significant) const;
  bool ParseStringText(Cursor& cur, std::u16string& decoded, StringText& out);
  bool UnescapeString(Raw raw, std::u16string& out);
  std::unique_ptr<TqjJSONbase> ParseList(Cursor& cur);
  std::unique_ptr<TqjJSONbase> ParseObject(Cursor& cur);
  std::unique_ptr<TqjJSONbase> ParsePair(Cursor& cur);
  // Frees the pending elements from position `first` on.
  void DropPending(std::size_t first) noexcept {
    for (std::size_t i = first; i < pending_.size(); ++i) delete pending_[i];
    pending_.resize(first);
  }
  // Moves the pending elements from position `first` on into the empty `container`, exactly sized.
  void TakePending(std::size_t first, TqjJSONcustomlist& container) {
    container.AdoptElements(pending_.data() + first, pending_.size() - first, pool_);
    pending_.resize(first);
  }
  bool EnterNesting() {
    if (depth_ >= TqjJSON::kMaxNesting) {
      fatal_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  const Unit* end_;
  qjpool::Cursor& pool_;
  int depth_ = 0;
  // Set by a conversion error or the nesting limit: the whole text is then not accepted, so every routine
  // on the way up gives up at once instead of trying alternatives.
  bool fatal_ = false;
  // The elements of every list and object still open, innermost last; owned by the reader until they go
  // into their container (plain pointers: they move by the block into place).
  std::vector<TqjJSONbase*> pending_;
  // The names read so far, whose blocks later fields of the same name share.
  qjnames::SharedNames names_;
  // Reused for string values that need decoding, so that only the value's own text is allocated.
  std::u16string decoded_;
  std::string bytes_;
  // The conversions of numbers need the x87 unit at its full precision. A host that runs it at less (most
  // 32-bit Windows hosts do) would otherwise have it switched there and back for every number, and loading
  // the control word costs more than the conversion itself; so it is switched at the first number, and back
  // when the reader ends. Nothing else that the reader does computes on the unit.
  std::optional<runtime::FullX87Precision> fullPrecision_;
};

template <typename Unit>
std::unique_ptr<TqjJSONbase> TqjJSON::Reader<Unit>::ParseValue(Cursor& cur) {
  Cursor p = cur;
  SkipWhiteSpace(p);
  if (p == end_) return nullptr;
  std::unique_ptr<TqjJSONbase> v;
  // Each kind of value has its own first code units, so looking at the first one picks the only routine
  // that can succeed.
  switch (*p) {
    case u'"': {
      StringText text;
      if (ParseStringText(p, decoded_, text)) {
        v = Make<TqjJSONstring>();
        text.AssignTo(static_cast<TqjJSONstring*>(v.get())->FValue, pool_);
      }
      break;
    }
    case u't':
      if (Matches(p, end_, u"true", 4)) {
        v = Make<TqjJSONboolean>();
        static_cast<TqjJSONboolean*>(v.get())->FValue = true;
        p += 4;
      }
      break;
    case u'f':
      if (Matches(p, end_, u"false", 5)) {
        v = Make<TqjJSONboolean>();
        p += 5;
      }
      break;
    case u'n':
      if (Matches(p, end_, u"null", 4)) {
        v = Make<TqjJSONnull>();
        p += 4;
      }
      break;
    case u'[':
      v = ParseList(p);
      break;
    case u'{':
      v = ParseObject(p);
      break;
    default:
      if (IsDigit(*p) || *p == u'+' || *p == u'-') v = ParseNumber(p);
      break;
  }
  if (v) cur = p;
  return v;
}

template <typename Unit>
std::unique_ptr<TqjJSONbase> TqjJSON::Reader<Unit>::ParseNumber(Cursor& cur) {
  Cursor p = cur;
  bool negative = false;
  if (*p == u'+' || *p == u'-') {
    negative = *p == u'-';
    if (++p == end_) return nullptr;
  }
  // Up to 19 significant digits are gathered on the way, four at a time where they come in fours; leading
  // zeros add nothing to them.
  std::uint64_t mantissa = 0;
  int significant = 0;
  const Cursor intBegin = p;
  while (p != end_ && *p == u'0') ++p;
  p = GatherDigits(p, mantissa, significant);
  const Cursor intEnd = p;
  if (intBegin == intEnd) return nullptr;
  Cursor fracBegin = p;
  Cursor fracEnd = p;
  if (p != end_ && *p == u'.') {
    fracBegin = ++p;
    if (significant == 0) {
      while (p != end_ && *p == u'0') ++p;
    }
    p = GatherDigits(p, mantissa, significant);
    fracEnd = p;
    if (fracBegin == fracEnd) return nullptr;
  }
  std::int64_t exponent = 0;
  if (p != end_ && (*p == u'e' || *p == u'E')) {
    ++p;
    bool negExp = false;
    if (p != end_ && (*p == u'+' || *p == u'-')) negExp = *p++ == u'-';
    const Cursor expBegin = p;
    while (p != end_ && IsDigit(*p)) {
      if (exponent < 5000) exponent = exponent * 10 + (*p - u'0');
      ++p;
    }
    if (p == expBegin) return nullptr;
    // Whatever the digits before it, such an exponent is a conversion error for the whole text.
    if (exponent >= 5000) {
      fatal_ = true;
      return nullptr;
    }
    if (negExp) exponent = -exponent;
  }

  const auto fracCount = std::int64_t(fracEnd - fracBegin);
  if (!fullPrecision_) fullPrecision_.emplace();
  long double value = 0;
  bool ok;
  if (significant <= 19) {
    ok = runtime::DecimalToExtended(negative, mantissa, exponent - fracCount, value);
  } else {
    // More digits than 64 bits hold: the general conversion reads them all.
    std::string digits;
    digits.reserve(std::size_t(significant));
    for (Cursor d = intBegin; d < intEnd; ++d) digits += char(*d);
    for (Cursor d = fracBegin; d != fracEnd; ++d) digits += char(*d);
    ok = runtime::DecimalToExtended(negative, digits, exponent - fracCount, value);
  }
  if (!ok) {
    fatal_ = true;
    return nullptr;
  }
  auto number = Make<TqjJSONnumber>();
  static_cast<TqjJSONnumber*>(number.get())->SetExtended(value);
  cur = p;
  return number;
}

// Passes the digits from p on, appending the first 19 significant ones to mantissa and counting them all.
template <typename Unit>
typename TqjJSON::Reader<Unit>::Cursor TqjJSON::Reader<Unit>::GatherDigits(Cursor p, std::uint64_t& mantissaOut, int& significantOut) const {
  // Worked on in registers, not through the references: each digit depends on the one before.
  std::uint64_t mantissa = mantissaOut;
  int significant = significantOut;
#if defined(__SSE2__)
  // Eight units per step: the digits among them up to the first that is none, as long as they keep within 19
  // significant ones. The pairs, then the fours are combined by multiply-adds, with the lanes from the first
  // non-digit on cleared; that gives the digits followed by zeros up to the eighth place, and the zeros go by
  // an exact division, done as a shift and a multiplication by the inverse of a power of five. A number's
  // integer part, and the rest of a long fraction, so take one step instead of falling to single digits, and
  // the digits reach the mantissa in one multiplication (on 32-bit builds a 64-bit one is several).
  while (end_ - p >= 8) {
    const __m128i digits = _mm_sub_epi16(EightLanes(p), _mm_set1_epi16(u'0'));
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(digits, _mm_setzero_si128()),
                                         _mm_cmpgt_epi16(digits, _mm_set1_epi16(9)));
    const auto outsideLanes = static_cast<unsigned>(_mm_movemask_epi8(outside));
    const int count = outsideLanes == 0 ? 8 : __builtin_ctz(outsideLanes) / 2;
    if (count == 0 || significant + count > 19) break;
    const __m128i kept = _mm_and_si128(
        digits, _mm_cmplt_epi16(_mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0), _mm_set1_epi16(static_cast<short>(count))));
    // Lanes from the low end hold the digits in text order: d0*10 + d1, then (d0d1)*100 + d2d3.
    const __m128i pairs = _mm_madd_epi16(kept, _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
    const __m128i fours = _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(fours));
    const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(fours, 4)));
    const int zeros = 8 - count;
    const std::uint32_t value = ((high * 10000u + low) >> zeros) * kInverseOfPowerOfFive.v[zeros];
    mantissa = mantissa * kPowerOfTen.v[count] + value;
    significant += count;
    p += count;
    if (count < 8) break;
  }
#else
  // Four digits per step while they fit: each unit lies in 0x30-0x39 exactly when it lies in 0x30-0x3F both
  // as it is and with 6 added; then pairs of digits, and the two pairs, are combined by multiplication.
  constexpr std::uint64_t kLanes = 0x0001000100010001ull;
  while (end_ - p >= 4 && significant <= 15) {
    std::uint64_t w = FourLanes(p);
    if ((w & (kLanes * 0xFFF0)) != kLanes * 0x30 || ((w + kLanes * 6) & (kLanes * 0xFFF0)) != kLanes * 0x30) break;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    w -= kLanes * 0x30;
    // Lanes d0 d1 d2 d3 from the low end: first d0*10+d1 and d2*10+d3, then (d0d1)*100 + d2d3.
    const std::uint64_t pairs = (w * 10 + (w >> 16)) & 0x0000FFFF0000FFFFull;
    const std::uint64_t four = ((pairs * (1 + (std::uint64_t(100) << 32))) >> 32) & 0xFFFF;
#else
    std::uint64_t four = 0;
    for (int k = 0; k < 4; ++k) four = four * 10 + std::uint64_t(p[k] - u'0');
#endif
    mantissa = mantissa * 10000 + four;
    significant += 4;
    p += 4;
  }
#endif
  for (; p != end_ && IsDigit(*p); ++p) {
    if (significant > 0 || *p != u'0') {
      if (++significant <= 19) mantissa = mantissa * 10 + std::uint64_t(*p - u'0');
    }
  }
  mantissaOut = mantissa;
  significantOut = significant;
  return p;
}

template <typename Unit>
bool TqjJSON::Reader<Unit>::ParseStringText(Cursor& cur, std::u16string& decoded, StringText& out) {
  Cursor p = cur;
  if (p == end_ || *p != u'"') return false;
  const Cursor rawBegin = ++p;
  p = FindSpecial<true>(p, end_);
  if (p != end_ && *p == u'"') {
    // No escape and nothing above ASCII: the content is the text as it stands.
    out.raw = Raw(rawBegin, std::size_t(p - rawBegin));
    out.isRaw = true;
    cur = p + 1;
    return true;
  }
  while (p != end_ && *p != u'"') {
    if (*p == u'\\') {
      // The backslash and the unit after it go together; a text that ends in between has no closing quote.
      if (end_ - p < 2) return false;
      p += 2;
    } else {
      ++p;
    }
    p = FindSpecial<false>(p, end_);
  }
  if (p == end_) return false;
  if (!UnescapeString(Raw(rawBegin, std::size_t(p - rawBegin)), decoded)) return false;
  out.decoded = decoded;
  out.isRaw = false;
  cur = p + 1;
  return true;
}

// The content is turned into UTF-8 bytes and decoded once. The runs between escapes are narrowed through
// the ANSI code page, which gives back the host's own bytes (the byte reader has them already); an escape adds the UTF-8 bytes of its character
// directly, never through the code page, so that it gives exactly what its literal UTF-8 spelling gives,
// whichever code page runs. An escaped surrogate pair is one character; a lone surrogate is encoded as it
// stands and decodes, as its literal spelling does, to replacement characters.
template <typename Unit>
bool TqjJSON::Reader<Unit>::UnescapeString(Raw raw, std::u16string& out) {
  std::string& bytes = bytes_;
  bytes.clear();
  const std::size_t n = raw.size();
  std::size_t run = 0;  // start of the units copied unchanged
  auto flushRun = [&](std::size_t upTo) {
    if (upTo <= run) return;
    if constexpr (sizeof(Unit) == 1) {
      bytes.append(reinterpret_cast<const char*>(raw.data()) + run, upTo - run);
    } else {
      platform::AppendNarrowAnsi(raw.substr(run, upTo - run), bytes);
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (raw[i] != u'\\') continue;
    flushRun(i);
    if (++i == n) {
      run = n;
      break;
    }
    run = i + 1;
    switch (raw[i]) {
      case u'"': bytes += '"'; break;
      case u'\'': bytes += '\''; break;
      case u'/': bytes += '/'; break;
      case u'\\': bytes += '\\'; break;
      case u'b': bytes += '\b'; break;
      case u'f': bytes += '\f'; break;
      case u'n': bytes += '\n'; break;
      case u'r': bytes += '\r'; break;
      case u't': bytes += '\t'; break;
      case u'u': {
        std::size_t count = 0;
        const std::int32_t code = ReadEscapedCode(raw, i + 1, count);
        if (code < 0) {
          fatal_ = true;
          return false;
        }
        i += count;
        std::uint32_t character = std::uint32_t(code);
        if (code >= 0xD800 && code < 0xDC00 && n - i > 2 && raw[i + 1] == u'\\' && raw[i + 2] == u'u') {
          std::size_t lowCount = 0;
          const std::int32_t low = ReadEscapedCode(raw, i + 3, lowCount);
          if (low >= 0xDC00 && low < 0xE000) {
            character = 0x10000 + ((character - 0xD800) << 10) + std::uint32_t(low - 0xDC00);
            i += 2 + lowCount;
          }
        }
        AppendUtf8(bytes, character);
        run = i + 1;
        break;
      }
      default:
        break;  // an escape nobody defined vanishes together with its backslash
    }
  }
  flushRun(n);
  out.clear();
  unicode::AppendUtf8AsUtf16(bytes, out);
  return true;
}

template <typename Unit>
std::unique_ptr<TqjJSONbase> TqjJSON::Reader<Unit>::ParseList(Cursor& cur) {
  Cursor p = cur;
  if (p == end_ || *p != u'[') return nullptr;
  if (!EnterNesting()) return nullptr;
  ++p;
  const std::size_t first = pending_.size();
  for (;;) {
    auto v = ParseValue(p);
    if (!v) break;
    pending_.push_back(v.get());
    static_cast<void>(v.release());  // pending_ owns it now
    SkipWhiteSpace(p);
    if (p != end_ && *p == u',') ++p;
  }
  --depth_;
  SkipWhiteSpace(p);
  if (fatal_ || p == end_ || *p != u']') {
    DropPending(first);
    return nullptr;
  }
  const std::size_t count = pending_.size() - first;
  std::unique_ptr<TqjJSONbase> list;
  if (count == 0) {
    list = Make<TqjJSONlist>();
  } else {
    // The elements go into the list's own block, right behind it.
    void* memory = qjpool::Allocate(pool_, TqjJSONcustomlist::InlineListBytes(count));
    auto* made = ::new (memory) TqjJSONlist();
    made->AdoptElementsInline(pending_.data() + first, count);
    list.reset(made);
    pending_.resize(first);
  }
  cur = p + 1;
  return list;
}

template <typename Unit>
std::unique_ptr<TqjJSONbase> TqjJSON::Reader<Unit>::ParsePair(Cursor& cur) {
  Cursor p = cur;
  SkipWhiteSpace(p);
  if (p == end_) return nullptr;
  // A name that needed decoding gets storage of its own: the value read next may decode strings too.
  std::u16string decodedName;  // stays empty, and costs nothing, for a name that needs no decoding
  StringText name;
  if (!ParseStringText(p, decodedName, name)) return nullptr;
  SkipWhiteSpace(p);
  if (p == end_ || *p != u':') return nullptr;
  ++p;
  auto v = ParseValue(p);
  if (!v) return nullptr;
  auto pair = Make<TqjJSONobjectmethod>();
  auto* target = static_cast<TqjJSONobjectmethod*>(pair.get());
  if (name.isRaw) {
    names_.Assign(target->FName, name.raw.data(), name.raw.size(), pool_);
  } else {
    name.AssignTo(target->FName, pool_);
  }
  target->FValue = std::move(v);
  target->fIndexState = TqjJSONobjectmethod::kAwaitsIndex;
  cur = p;
  return pair;
}

template <typename Unit>
std::unique_ptr<TqjJSONbase> TqjJSON::Reader<Unit>::ParseObject(Cursor& cur) {
  Cursor p = cur;
  if (p == end_ || *p != u'{') return nullptr;
  if (!EnterNesting()) return nullptr;
  ++p;
  const std::size_t first = pending_.size();
  for (;;) {
    auto pair = ParsePair(p);
    if (!pair) break;
    pending_.push_back(pair.get());
    static_cast<void>(pair.release());  // pending_ owns it now
    SkipWhiteSpace(p);
    if (p != end_ && *p == u',') ++p;
  }
  --depth_;
  SkipWhiteSpace(p);
  if (fatal_ || p == end_ || *p != u'}') {
    DropPending(first);
    return nullptr;
  }
  auto object = Make<TqjJSONobject>(true);
  auto* target = static_cast<TqjJSONobject*>(object.get());
  const std::size_t count = pending_.size() - first;
  TakePending(first, *target);
  // The name index is built by the object's first use of it (its pairs already await it).
  target->fAwaitingIndex.store(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
  cur = p + 1;
  return object;
}

template <typename Unit>
std::unique_ptr<TqjJSONbase> TqjJSON::ReadUnits(const Unit* text, std::size_t size, std::size_t markLength) {
  if (size == markLength) return nullptr;
  Reader<Unit> reader(text + markLength, size - markLength);
  typename Reader<Unit>::Cursor cur = text + markLength;
  return reader.ParseValue(cur);
}

std::unique_ptr<TqjJSONbase> TqjJSON::ReadText(std::u16string_view txt) {
  if (txt.empty()) return nullptr;
  return ReadUnits(txt.data(), txt.size(), platform::WidenedByteOrderMarkUnits(txt));
}

std::unique_ptr<TqjJSONbase> TqjJSON::ParseText(std::u16string_view txt) noexcept {
  try {
    return ReadText(txt);
  } catch (...) {
    // Whatever was built is owned by unique_ptrs on the way out and is gone by now.
    return nullptr;
  }
}

std::unique_ptr<TqjJSONbase> TqjJSON::ReadAnsiText(std::string_view ansi) {
  if (HostTextForm(ansi) == THostTextForm::Widened) return ReadText(platform::WidenAnsi(ansi));
  if (ansi.empty()) return nullptr;
  const auto* bytes = reinterpret_cast<const unsigned char*>(ansi.data());
  const std::size_t mark = ansi.size() - platform::WithoutByteOrderMark(ansi).size();
  return ReadUnits(bytes, ansi.size(), mark);
}

std::string CodePointToUTF8(std::uint32_t c) {
  std::string bytes;
  AppendUtf8(bytes, c);
  return bytes;
}
