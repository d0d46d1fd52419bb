#include "ondrix/text.h"

#include <cstdint>
#include <cstring>

#include "platform/cp1252.h"
#include "unicode/utf8_codec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ondrix {

std::size_t WriteCesu8(const char16_t* p, std::size_t n, char* out) {
  char* d = out;
  const char16_t* const end = p + n;
#if defined(__SSE2__)
  // Texts are mostly ASCII: blocks of eight such units become eight bytes at once. A block with any other unit
  // goes unit by unit, whole (resuming the blocks right after a lone non-ASCII unit costs more than it saves).
  while (end - p >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(units, units));
      d += 8;
    } else {
      for (int k = 0; k < 8; ++k) d += unicode::utf8::EncodeCodePoint(p[k], d);
    }
    p += 8;
  }
#endif
  while (p != end) d += unicode::utf8::EncodeCodePoint(*p++, d);
  return static_cast<std::size_t>(d - out);
}

void AppendCesu8(std::string& out, const char16_t* p, std::size_t n) {
  const std::size_t at = out.size();
  out.resize(at + kMaxCesu8BytesPerUnit * n);  // the longest form; trimmed below
  out.resize(at + WriteCesu8(p, n, out.data() + at));
}

std::string Cesu8FromText(const char16_t* text) {
  std::string out;
  if (text != nullptr) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    AppendCesu8(out, text, n);
  }
  return out;
}

void TextFromInternal(const char* p, std::size_t n, std::u16string& out) {
  out.resize(n);  // never more units than bytes
  out.resize(unicode::utf8::DecodeInto<unicode::utf8::Surrogates::Keep>(reinterpret_cast<const unsigned char*>(p),
                                                                         n, out.data()));
}

#if defined(_WIN32)

std::string Cesu8FromAnsi(const char* text) {
  std::string out;
  if (text == nullptr || *text == 0) return out;
  const int len = static_cast<int>(std::strlen(text));
  const int units = MultiByteToWideChar(CP_ACP, 0, text, len, nullptr, 0);
  if (units <= 0) return out;
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, len, reinterpret_cast<wchar_t*>(wide.data()), units);
  AppendCesu8(out, wide.data(), wide.size());
  return out;
}

#else

std::string Cesu8FromAnsi(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  std::u16string wide;
  for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
    wide.push_back(platform::cp1252::kUnits[*s]);
  }
  AppendCesu8(out, wide.data(), wide.size());
  return out;
}

#endif

}  // namespace ondrix
