#include "unicode/utf8.h"

#include <cstdint>

#include "unicode/utf8_codec.h"

namespace unicode {

void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out) {
  // Written through a pointer into room made once, then cut to length.
  const std::size_t start = out.size();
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

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  char bytes[4];
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xE000) {
      const bool pairs = cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
      if (pairs) {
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
