// The one UTF-8 encoder and decoder, header-only and free of every dependency, so that the engine library
// (a standalone library) compiles the same source as the unicode library instead of linking it.
#pragma once

#include <cstddef>

namespace unicode::utf8 {

inline constexpr char16_t kReplacement = 0xFFFD;

// Writes the 1 to 4 bytes of `cp` (below 0x200000) at `out` and returns how many. A surrogate code point
// takes three bytes, as CESU-8 writes it; callers that want strict UTF-8 pair or replace surrogates first.
inline std::size_t EncodeCodePoint(char32_t cp, char* out) noexcept {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Strict UTF-8 refuses encoded surrogates; CESU-8 (the script engine's own strings) spells every UTF-16
// unit, surrogates included, as its own sequence, and those must come back as the units they were.
enum class Surrogates { Reject, Keep };

namespace detail {

inline bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The range the second byte must lie in, by lead byte; narrower than 80..BF where overlong forms, surrogates
// or values past U+10FFFF would otherwise slip through.
template <Surrogates mode>
inline bool SecondByteFits(unsigned char lead, unsigned char second) noexcept {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return mode == Surrogates::Keep ? IsContinuation(second) : second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuation(second);
  }
}

}  // namespace detail

// Decodes `size` bytes into UTF-16 at `units`, which has room for `size` units (never more units than
// bytes), and returns how many were written. Each maximal ill-formed subpart (a stray continuation byte, a
// truncated sequence, an overlong form, a value above U+10FFFF, and in strict mode an encoded surrogate)
// becomes one U+FFFD; code points above U+FFFF become pairs.
template <Surrogates mode>
inline std::size_t DecodeInto(const unsigned char* bytes, std::size_t size, char16_t* units) noexcept {
  char16_t* const first = units;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      *units++ = lead;
      ++i;
      continue;
    }
    std::size_t length;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07u;
    } else {
      *units++ = kReplacement;
      ++i;
      continue;
    }
    // Consume the longest valid prefix; whatever breaks it off is left for the next round.
    std::size_t taken = 1;
    while (taken < length && i + taken < size) {
      const unsigned char next = bytes[i + taken];
      if (taken == 1 ? !detail::SecondByteFits<mode>(lead, next) : !detail::IsContinuation(next)) break;
      cp = (cp << 6) | (next & 0x3Fu);
      ++taken;
    }
    if (taken != length) {
      *units++ = kReplacement;
    } else if (cp < 0x10000) {
      *units++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *units++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *units++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    i += taken;
  }
  return static_cast<std::size_t>(units - first);
}

// The length of the well-formed sequence at bytes[0...size), which starts with a byte above 0x7F; 0 when
// it is ill-formed or cut short by the end.
template <Surrogates mode>
inline std::size_t WellFormedSequenceLength(const unsigned char* bytes, std::size_t size) noexcept {
  const unsigned char lead = bytes[0];
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || size < length || !detail::SecondByteFits<mode>(lead, bytes[1])) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!detail::IsContinuation(bytes[k])) return 0;
  }
  return length;
}

}  // namespace unicode::utf8
