#include "platform/single_byte_widening.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

void WidenSingleByteInto(std::string_view ansi, const SingleByteUnits& units, std::u16string& out) {
  out.resize(ansi.size());
  char16_t* to = out.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen ASCII bytes become sixteen units by zero extension, which makes widening a small part of
  // jx_parsobj instead of a fifth.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= ansi.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ansi.data() + i));
    if (_mm_movemask_epi8(bytes) != 0) {
      for (std::size_t k = i; k < i + 16; ++k) to[k] = units[static_cast<unsigned char>(ansi[k])];
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; i < ansi.size(); ++i) to[i] = units[static_cast<unsigned char>(ansi[i])];
}

}  // namespace platform
