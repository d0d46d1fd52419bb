// Conversions between the library's texts and Duktape's internal string bytes.
//
// Duktape keeps strings as CESU-8 (each UTF-16 unit, surrogates included, as its own 1 to 3 byte sequence).
// Converting unit by unit in both directions keeps every text exact: zero units and lone surrogates survive
// a round trip through the engine.
#pragma once

#include <cstddef>
#include <string>

namespace ondrix {

// The longest CESU-8 form that n units can take: three bytes per unit.
constexpr std::size_t kMaxCesu8BytesPerUnit = 3;

// Writes the CESU-8 form of the units [p, p + n) to out, which has room for kMaxCesu8BytesPerUnit * n bytes,
// in one pass; gives the number of bytes written.
std::size_t WriteCesu8(const char16_t* p, std::size_t n, char* out);

// Appends the CESU-8 form of the units [p, p + n).
void AppendCesu8(std::string& out, const char16_t* p, std::size_t n);

// The CESU-8 form of a zero-terminated text; null reads as empty.
std::string Cesu8FromText(const char16_t* text);

// The UTF-16 units of Duktape's internal bytes. Four-byte sequences (code points that Duktape's C side may
// store whole) become surrogate pairs; each maximal ill-formed subpart becomes one U+FFFD, as everywhere else.
void TextFromInternal(const char* p, std::size_t n, std::u16string& out);

// The CESU-8 form of a zero-terminated 8-bit text in the system ANSI code page (1252 outside Windows).
std::string Cesu8FromAnsi(const char* text);

}  // namespace ondrix
