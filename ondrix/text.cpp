#include "ondrix/text.h"

#include <cstdint>
#include <cstring>

#include "platform/cp1252.h"
#include "runtime/checked_size.h"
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
  // The longest form; trimmed below.
  out.resize(runtime::CheckedSizeSum(at, runtime::CheckedSizeProduct(n, kMaxCesu8BytesPerUnit)));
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

bool PackByteForms(const OndrixByteForm* forms, PackedForms& packed) {
  packed.longest = 1;
  for (int b = 0; b < 256; ++b) {
    const OndrixByteForm& form = forms[b];
    if (form.length < 1 || form.length > 3) return false;
    if (b < 0x80) {
      // ASCII goes through sixteen bytes at a time, as it stands.
      if (form.length != 1 || form.utf8[0] != b) return false;
    } else {
      // One character whose own spelling is the form: anything else decodes to U+FFFD or to several units.
      char16_t units[3];
      if (unicode::utf8::DecodeInto<unicode::utf8::Surrogates::Reject>(form.utf8, form.length, units) != 1) {
        return false;
      }
      char spelled[4];
      if (unicode::utf8::EncodeCodePoint(units[0], spelled) != form.length ||
          std::memcmp(spelled, form.utf8, form.length) != 0) {
        return false;
      }
    }
    packed.form[b] = std::uint32_t{form.utf8[0]} | std::uint32_t{form.utf8[1]} << 8 |
                     std::uint32_t{form.utf8[2]} << 16 | std::uint32_t{form.length} << 24;
    if (form.length > packed.longest) packed.longest = form.length;
  }
  return true;
}

std::size_t LengthInForms(const unsigned char* p, std::size_t n, const PackedForms& packed) {
  std::size_t length = 0;
  std::size_t i = 0;
  const auto add = [&](unsigned char byte) { length += packed.form[byte] >> 24; };
#if defined(__SSE2__)
  // A host's JSON text is nearly all ASCII, sixteen bytes of which are sixteen bytes of forms.
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(bytes) == 0) {
      length += 16;
      continue;
    }
    for (std::size_t k = i; k < i + 16; ++k) add(p[k]);
  }
#endif
  for (; i < n; ++i) add(p[i]);
  return length;
}

std::size_t WriteInForms(const unsigned char* p, std::size_t n, const PackedForms& packed, char* out) {
  char* d = out;
  std::size_t i = 0;
  // Each form is stored as its whole word, whose top byte the next form (or the room beyond the end)
  // overwrites.
  const auto put = [&](unsigned char byte) {
    const std::uint32_t form = packed.form[byte];
    std::memcpy(d, &form, 4);
    d += form >> 24;
  };
#if defined(__SSE2__)
  // A host's JSON text is nearly all ASCII, which goes sixteen bytes at a time.
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(bytes) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytes);
      d += 16;
      continue;
    }
    for (std::size_t k = i; k < i + 16; ++k) put(p[k]);
  }
#endif
  for (; i < n; ++i) put(p[i]);
  return static_cast<std::size_t>(d - out);
}

#if defined(_WIN32)

std::string Cesu8FromAnsi(const char* text) {
  std::string out;
  if (text == nullptr || *text == 0) return out;
  const int len = runtime::CheckedInt32Size(std::strlen(text));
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
