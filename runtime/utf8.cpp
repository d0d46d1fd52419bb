/*
 * Converts between UTF-8 bytes and UTF-16 units in both directions, writing U+FFFD in place of
 * whatever is ill-formed instead of failing. Decoding checks each sequence against its lead byte
 * and narrows the second byte's range, so overlong forms, surrogates and values past U+10FFFF
 * count as broken. Encoding joins surrogate pairs and replaces any unpaired surrogate.
 */
#include "runtime/utf8.h"

#include <cstdint>

namespace runtime {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The range the second byte must lie in, by lead byte; narrower than 80..BF where overlong forms, surrogates
// or values past U+10FFFF would otherwise slip through.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    // ED A0 would begin U+D800, a surrogate, so after ED only 80..9F is allowed.
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuation(second);
  }
}

}  // namespace

void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  // Never more units than bytes: written through a pointer into room made once, then cut to length.
  const std::size_t start = out.size();
  out.resize(start + size);
  char16_t* const first = out.data() + start;
  char16_t* units = first;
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
    // C0 and C1 are left out because they could only begin overlong two-byte forms of ASCII.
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
    // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC. E2 82 41 stops at 41 with taken 2, so
    // one U+FFFD covers E2 82 and 41 is read as 'A' in the next round.
    while (taken < length && i + taken < size) {
      const unsigned char next = bytes[i + taken];
      if (taken == 1 ? !SecondByteFits(lead, next) : !IsContinuation(next)) break;
      cp = (cp << 6) | (next & 0x3Fu);
      ++taken;
    }
    if (taken != length) {
      *units++ = kReplacement;
    } else if (cp < 0x10000) {
      *units++ = static_cast<char16_t>(cp);
    } else {
      // Four bytes make two units.
      cp -= 0x10000;
      *units++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *units++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    i += taken;
  }
  out.resize(start + std::size_t(units - first));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  AppendUtf8AsUtf16(utf8, out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xE000) {
      // Only a high surrogate (D800..DBFF) directly followed by a low one (DC00..DFFF) pairs; a
      // lone low one, or a high one at the end, becomes U+FFFD.
      const bool pairs = cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
      if (pairs) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the
        // low unit.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
      } else {
        cp = kReplacement;
      }
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace runtime
