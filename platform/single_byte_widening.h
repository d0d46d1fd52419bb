// Widening under a single-byte code page: each byte is one character, so the text widens byte by byte
// through the page's table of 256 units. Both builds use it (Linux with its own tables, Windows with the
// system's, read once), and a host's JSON text is nearly all ASCII, which no code page changes.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace platform {

using SingleByteUnits = std::array<char16_t, 256>;

// `out` := the unit of every byte of `ansi`, by `units`, which must keep the bytes 00-7F as they are.
void WidenSingleByteInto(std::string_view ansi, const SingleByteUnits& units, std::u16string& out);

}  // namespace platform
