// Linux has no system ANSI code page; we behave as Windows does under code page 1252 (platform/cp1252.h).
#include "platform/ansi_codepage.h"

#include <array>
#include <cstdint>

#include "platform/cp1252.h"

namespace platform {
namespace {

using cp1252::kHighControls;
using cp1252::kUnits;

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
  for (std::size_t i = 0; i < ansi.size(); ++i) units[i] = kUnits[static_cast<unsigned char>(ansi[i])];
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
