// Finding the first UTF-16 unit of a kind in a text, eight units at a time where the target has SSE2. The
// reader's and writer's string loops and the engine actions' escaping all spend most of their time here:
// string contents are most of a JSON text's length.
//
// A search names its units twice, as a test of eight lanes (built from the lane tests below) and as a test
// of one unit for the tail; the two must agree.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace runtime::scan {

#if defined(__SSE2__)
// Eight units; a test's lanes are all ones where it holds and zero elsewhere.
using Lanes = __m128i;

inline Lanes Equal(Lanes v, char16_t unit) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(unit))); }
// Saturating subtraction leaves zero exactly for the units up to `limit`.
inline Lanes AtMost(Lanes v, char16_t limit) {
  return _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(static_cast<short>(limit))), _mm_setzero_si128());
}
inline Lanes Above(Lanes v, char16_t limit) { return _mm_xor_si128(AtMost(v, limit), _mm_set1_epi16(-1)); }
// The units whose bits under `mask` equal `value` (a surrogate: mask 0xF800, value 0xD800).
inline Lanes MaskedEqual(Lanes v, char16_t mask, char16_t value) {
  return _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(mask))),
                         _mm_set1_epi16(static_cast<short>(value)));
}
// Where any of the tests holds.
inline Lanes Any(Lanes a) { return a; }
template <class... More>
inline Lanes Any(Lanes a, Lanes b, More... more) { return Any(_mm_or_si128(a, b), more...); }
#endif

// The first unit from p on for which the test holds; `end` when there is none.
template <class LaneTest, class UnitTest>
inline const char16_t* FindFirst(const char16_t* p, const char16_t* end, LaneTest laneTest, UnitTest unitTest) {
#if defined(__SSE2__)
  while (end - p >= 8) {
    const Lanes v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(laneTest(v)));
    if (mask != 0) return p + __builtin_ctz(mask) / 2;
    p += 8;
  }
#else
  (void)laneTest;
#endif
  while (p != end && !unitTest(*p)) ++p;
  return p;
}

}  // namespace runtime::scan
