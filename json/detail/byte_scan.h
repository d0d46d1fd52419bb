// Finding the first byte of a kind in a host text, sixteen bytes at a time where the target has SSE2: the
// byte reader's counterpart of runtime/unit_scan.h, with lane tests of the same names, so that one search
// written with generic lambdas serves both readers.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qjscan {

#if defined(__SSE2__)
// Sixteen bytes; a test's lanes are all ones where it holds and zero elsewhere. A type of its own, so that
// the tests below do not collide with the UTF-16 ones, which take the bare register.
struct ByteLanes {
  __m128i v;
};

inline ByteLanes Equal(ByteLanes b, char16_t unit) {
  return {_mm_cmpeq_epi8(b.v, _mm_set1_epi8(static_cast<char>(unit)))};
}
// Saturating subtraction leaves zero exactly for the bytes up to `limit`.
inline ByteLanes AtMost(ByteLanes b, char16_t limit) {
  return {_mm_cmpeq_epi8(_mm_subs_epu8(b.v, _mm_set1_epi8(static_cast<char>(limit))), _mm_setzero_si128())};
}
inline ByteLanes Above(ByteLanes b, char16_t limit) { return {_mm_xor_si128(AtMost(b, limit).v, _mm_set1_epi8(-1))}; }
inline ByteLanes Any(ByteLanes a) { return a; }
template <class... More>
inline ByteLanes Any(ByteLanes a, ByteLanes b, More... more) {
  return Any(ByteLanes{_mm_or_si128(a.v, b.v)}, more...);
}
#endif

// The first byte from p on for which the test holds; `end` when there is none.
template <class LaneTest, class ByteTest>
inline const unsigned char* FindFirst(const unsigned char* p, const unsigned char* end, LaneTest laneTest,
                                      ByteTest byteTest) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const ByteLanes v{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(laneTest(v).v));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  (void)laneTest;
#endif
  while (p != end && !byteTest(*p)) ++p;
  return p;
}

}  // namespace qjscan

namespace qjscan {

// `to[i]` := `from[i]` for n bytes: zero extension, sixteen at a time where the target has SSE2.
inline void WidenBytes(const unsigned char* from, std::size_t n, char16_t* to) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; i < n; ++i) to[i] = from[i];
}

// `to[i]` := the low byte of `from[i]` for n units, each of which the caller knows to be below 0x100.
inline void NarrowUnits(const char16_t* from, std::size_t n, unsigned char* to) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < n; ++i) to[i] = static_cast<unsigned char>(from[i]);
}

}  // namespace qjscan
