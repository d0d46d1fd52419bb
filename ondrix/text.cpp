#include "ondrix/text.h"

#include <cstdint>
#include <cstring>

#include "platform/cp1252.h"
#include "runtime/utf8_codec.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ondrix {

void AppendCesu8(std::string& out, const char16_t* p, std::size_t n) {
  std::size_t at = out.size();
  out.resize(at + 3 * n);  // the longest form; trimmed below
  char* d = out.data() + at;
  for (std::size_t i = 0; i < n; ++i) d += runtime::utf8::EncodeCodePoint(p[i], d);
  out.resize(static_cast<std::size_t>(d - out.data()));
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
  out.resize(runtime::utf8::DecodeInto<runtime::utf8::Surrogates::Keep>(reinterpret_cast<const unsigned char*>(p),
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
