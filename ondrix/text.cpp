#include "text.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ondrix {

namespace {

inline char* WriteCesu8Unit(std::uint32_t u, char* d) {
  if (u < 0x80) {
    *d++ = static_cast<char>(u);
  } else if (u < 0x800) {
    *d++ = static_cast<char>(0xC0 | (u >> 6));
    *d++ = static_cast<char>(0x80 | (u & 0x3F));
  } else {
    *d++ = static_cast<char>(0xE0 | (u >> 12));
    *d++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (u & 0x3F));
  }
  return d;
}

}  // namespace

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
      for (int k = 0; k < 8; ++k) d = WriteCesu8Unit(p[k], d);
    }
    p += 8;
  }
#endif
  while (p != end) d = WriteCesu8Unit(*p++, d);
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

namespace {

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

void TextFromInternal(const char* p, std::size_t n, std::u16string& out) {
  out.resize(n);  // never more units than bytes
  char16_t* d = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      *d++ = c;
      i += 1;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC0 && c < 0xE0) {
      len = 2;
      cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c < 0xF0) {
      len = 3;
      cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c < 0xF8) {
      len = 4;
      cp = c & 0x07u;
    } else {
      *d++ = 0xFFFD;
      i += 1;
      continue;
    }
    if (i + len > n) {
      *d++ = 0xFFFD;
      i += 1;
      continue;
    }
    bool ok = true;
    for (std::size_t k = 1; k < len; ++k) {
      if (!IsContinuation(s[i + k])) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[i + k] & 0x3Fu);
    }
    if (!ok) {
      *d++ = 0xFFFD;
      i += 1;
      continue;
    }
    i += len;
    if (cp < 0x10000) {
      *d++ = static_cast<char16_t>(cp);
    } else if (cp <= 0x10FFFF) {
      cp -= 0x10000;
      *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *d++ = 0xFFFD;
    }
  }
  out.resize(static_cast<std::size_t>(d - out.data()));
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

namespace {

// Code page 1252's bytes 0x80 to 0x9F; the rest of the page equals Latin-1. Undefined bytes map to
// themselves, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string Cesu8FromAnsi(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  std::u16string wide;
  for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
    wide.push_back(*s >= 0x80 && *s < 0xA0 ? kCp1252High[*s - 0x80] : static_cast<char16_t>(*s));
  }
  AppendCesu8(out, wide.data(), wide.size());
  return out;
}

#endif

}  // namespace ondrix
