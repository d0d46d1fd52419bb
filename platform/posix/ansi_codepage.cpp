// Linux has no system ANSI code page; we behave as Windows does under code page 1252, including its five
// unassigned bytes, which Windows maps to the C1 controls of the same value so that every byte round-trips.
#include "platform/ansi_codepage.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Every byte's unit, so that widening is one look-up per byte.
constexpr std::array<char16_t, 256> kUnits = [] {
  std::array<char16_t, 256> units{};
  for (std::size_t b = 0; b < units.size(); ++b) units[b] = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b);
  return units;
}();

// The bytes 80-9F by their units: narrowing meets them all through texts whose bytes were widened from UTF-8
// (every continuation byte from 80 to 9F comes back this way), so they are found by a hash of the unit that
// sends each of the 32 to a slot of its own.
constexpr std::size_t HashSlot(char16_t unit) { return ((std::size_t(unit) * 3940) >> 12) & 63; }

struct UnitByte {
  char16_t unit;
  unsigned char byte;
};

constexpr std::array<UnitByte, 64> kByteOfUnit = [] {
  std::array<UnitByte, 64> slots{};
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    slots[HashSlot(kHighControls[i])] = {kHighControls[i], static_cast<unsigned char>(0x80 + i)};
  }
  return slots;
}();

constexpr bool EverySlotHoldsItsUnit() {
  for (const char16_t unit : kHighControls) {
    if (kByteOfUnit[HashSlot(unit)].unit != unit) return false;
  }
  return true;
}
static_assert(EverySlotHoldsItsUnit(), "two units of the code page share a slot");

char UnitToByte(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  // Slots left empty hold unit 0, which no unit that reaches here equals.
  const UnitByte& slot = kByteOfUnit[HashSlot(unit)];
  return slot.unit == unit ? static_cast<char>(slot.byte) : '?';
}

}  // namespace

std::u16string WidenAnsi(std::string_view ansi) {
  std::u16string out(ansi.size(), u'\0');
  char16_t* units = out.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Host texts are mostly ASCII and Latin-1, whose bytes are their units: sixteen bytes at a time, and then
  // only the bytes 80 to 9F, which 1252 maps elsewhere, one by one.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= ansi.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ansi.data() + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i + 8), _mm_unpackhi_epi8(bytes, zero));
    // As signed bytes, 80 to 9F are the ones below A0.
    auto remapped = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xA0)))));
    while (remapped != 0) {
      const auto k = i + static_cast<std::size_t>(__builtin_ctz(remapped));
      units[k] = kUnits[static_cast<unsigned char>(ansi[k])];
      remapped &= remapped - 1;
    }
  }
#endif
  for (; i < ansi.size(); ++i) units[i] = kUnits[static_cast<unsigned char>(ansi[i])];
  return out;
}

void NarrowAnsiInto(std::u16string_view text, std::string& out) {
  out.resize(text.size());
  char* bytes = out.data();
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      bytes[n++] = static_cast<char>(unit);
      continue;
    }
    // A surrogate pair is one character the code page lacks: one '?', as Windows gives.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
    bytes[n++] = UnitToByte(unit);
  }
  out.resize(n);
}

std::string NarrowAnsi(std::u16string_view text) {
  std::string out;
  NarrowAnsiInto(text, out);
  return out;
}

}  // namespace platform
