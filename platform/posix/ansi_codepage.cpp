// Linux has no system ANSI code page; we behave as Windows does under code page 1252 (platform/cp1252.h).
// Tests may switch to code page 1251 to see how text fares under a page with other characters, or to 65001,
// where the ANSI code page is UTF-8 and the host's texts are no longer one unit per byte.
#include "platform/ansi_codepage.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/cp1252.h"
#include "platform/single_byte_widening.h"
#include "unicode/utf8.h"

namespace platform {
namespace {

using cp1252::kHighControls;
using UnitTable = SingleByteUnits;
constexpr const UnitTable& kUnits1252 = cp1252::kUnits;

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

char UnitToByte1252(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  // Slots left empty hold unit 0, which no unit that reaches here equals.
  const UnitByte& slot = kByteOfUnit[HashSlot(unit)];
  return slot.unit == unit ? static_cast<char>(slot.byte) : '?';
}

// Code page 1251 (Cyrillic), bytes 80-FF. Its one unassigned byte, 98, widens to the C1 control of the same
// value, as Windows does.
constexpr std::array<char16_t, 128> kHigh1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr UnitTable kUnits1251 = [] {
  UnitTable units{};
  for (std::size_t b = 0; b < units.size(); ++b) units[b] = b < 0x80 ? char16_t(b) : kHigh1251[b - 0x80];
  return units;
}();

// The bytes 80-FF of 1251 ordered by unit, for a binary search (only tests run under this page).
constexpr std::array<UnitByte, 128> kByteOfUnit1251 = [] {
  std::array<UnitByte, 128> sorted{};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    UnitByte entry{kHigh1251[i], static_cast<unsigned char>(0x80 + i)};
    std::size_t j = i;
    for (; j > 0 && sorted[j - 1].unit > entry.unit; --j) sorted[j] = sorted[j - 1];
    sorted[j] = entry;
  }
  return sorted;
}();

char UnitToByte1251(char16_t unit) {
  if (unit < 0x80) return static_cast<char>(unit);
  std::size_t low = 0;
  std::size_t high = kByteOfUnit1251.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (kByteOfUnit1251[mid].unit < unit) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < kByteOfUnit1251.size() && kByteOfUnit1251[low].unit == unit ? static_cast<char>(kByteOfUnit1251[low].byte)
                                                                          : '?';
}

std::atomic<int> g_codePage{1252};

template <char (*unitToByte)(char16_t)>
void AppendNarrowed(std::u16string_view text, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* bytes = out.data() + start;
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      bytes[n++] = static_cast<char>(unit);
      continue;
    }
    // A surrogate pair is one character the code page lacks: one '?', as Windows gives.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
    bytes[n++] = unitToByte(unit);
  }
  out.resize(start + n);
}

}  // namespace

constexpr int kUtf8CodePage = 65001;

const SingleByteUnits* SingleByteAnsiUnits() noexcept {
  switch (g_codePage.load(std::memory_order_relaxed)) {
    case 1251: return &kUnits1251;
    case kUtf8CodePage: return nullptr;
    default: return &kUnits1252;
  }
}

// Under 65001 as Windows converts: each ill-formed part of the bytes becomes U+FFFD, and an unpaired
// surrogate is narrowed as U+FFFD.
void WidenAnsiInto(std::string_view ansi, std::u16string& out) {
  if (const SingleByteUnits* units = SingleByteAnsiUnits()) return WidenSingleByteInto(ansi, *units, out);
  out.clear();
  unicode::AppendUtf8AsUtf16(ansi, out);
}

void AppendNarrowAnsi(std::u16string_view text, std::string& out) {
  const int codePage = g_codePage.load(std::memory_order_relaxed);
  if (codePage == kUtf8CodePage) {
    out += unicode::Utf16ToUtf8(text);
  } else if (codePage == 1251) {
    AppendNarrowed<UnitToByte1251>(text, out);
  } else {
    AppendNarrowed<UnitToByte1252>(text, out);
  }
}

int AnsiCodePage() noexcept { return g_codePage.load(std::memory_order_relaxed); }

bool SelectAnsiCodePageForTesting(int codePage) noexcept {
  if (codePage != 1252 && codePage != 1251 && codePage != kUtf8CodePage) return false;
  g_codePage.store(codePage, std::memory_order_relaxed);
  return true;
}

}  // namespace platform
