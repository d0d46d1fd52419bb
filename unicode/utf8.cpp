/*
 * Converts whole texts between UTF-8 and UTF-16 and checks UTF-8 for strictness, through the
 * shared codec header in its surrogate-rejecting mode. Utf8ToUtf16 goes through AppendUtf8AsUtf16,
 * and IsWellFormedUtf8 uses the same lead, second-byte and continuation rules as the decoder.
 */
#include "unicode/utf8.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unicode/utf8_codec.h"

namespace unicode {

void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out) {
  // Written through a pointer into room made once, then cut to length.
  const std::size_t start = out.size();
  // One unit per byte is always enough: a four-byte sequence yields two units, and every other
  // case yields one unit or fewer per byte.
  out.resize(start + utf8.size());
  const std::size_t written = utf8::DecodeInto<utf8::Surrogates::Reject>(
      reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out.data() + start);
  out.resize(start + written);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  AppendUtf8AsUtf16(utf8, out);
  return out;
}

bool IsWellFormedUtf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // JSON is mostly ASCII: whole blocks of it are passed at once, the first byte above it found in the block.
#if defined(__SSE2__)
    while (size - i >= 16) {
      const auto high = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))));
      if (high != 0) {
        // Each set mask bit marks a byte of 0x80 or above; a mask of 0x10 moves i four bytes on,
        // to the fifth byte.
        i += static_cast<std::size_t>(__builtin_ctz(high));
        break;
      }
      i += 16;
    }
#endif
    if (i == size) break;
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    // Zero means the sequence is ill-formed or cut short by the end.
    const std::size_t length = utf8::WellFormedSequenceLength<utf8::Surrogates::Reject>(bytes + i, size - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  char bytes[4];
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xE000) {
      const bool pairs = cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
      if (pairs) {
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
      } else {
        cp = utf8::kReplacement;
      }
    }
    out.append(bytes, utf8::EncodeCodePoint(cp, bytes));
  }
  return out;
}

}  // namespace unicode
