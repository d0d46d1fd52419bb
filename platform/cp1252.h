// Code page 1252, the ANSI code page that the Linux build stands in for Windows with. Header-only, so that
// the engine library (a standalone library) compiles the same table instead of linking it.
#pragma once

#include <array>
#include <cstddef>

namespace platform::cp1252 {

// The bytes 80 to 9F; the rest of the page equals Latin-1. The five unassigned bytes (81, 8D, 8F, 90, 9D)
// map to the C1 controls of the same value, as Windows maps them, so that every byte round-trips.
inline constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Every byte's unit, so that widening is one look-up per byte.
inline constexpr std::array<char16_t, 256> kUnits = [] {
  std::array<char16_t, 256> units{};
  for (std::size_t b = 0; b < units.size(); ++b) {
    units[b] = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : static_cast<char16_t>(b);
  }
  return units;
}();

}  // namespace platform::cp1252
