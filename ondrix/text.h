// Conversions between the library's texts and Duktape's internal string bytes.
//
// Duktape keeps strings as CESU-8 (each UTF-16 unit, surrogates included, as its own 1 to 3 byte sequence).
// Converting unit by unit in both directions keeps every text exact: zero units and lone surrogates survive
// a round trip through the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ondrix/ondrix.h"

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

// The 256 forms of a code page's bytes as the conversion uses them: each form's bytes in the low three bytes
// of its word (first byte lowest), its length in the top byte.
struct PackedForms {
  std::uint32_t form[256];
  std::size_t longest;  // bytes of the longest form
};

// Packs the forms; false when a byte below 0x80 is not its own form, or another byte's is not the shortest
// UTF-8 of one character below U+10000 other than a surrogate (what Duktape's strings take).
bool PackByteForms(const OndrixByteForm* forms, PackedForms& packed);

// The number of bytes WriteInForms writes for the n bytes at p.
std::size_t LengthInForms(const unsigned char* p, std::size_t n, const PackedForms& packed);

// Writes each of the n bytes at p as its form to out, which has room for LengthInForms bytes and 4 more;
// gives the number of bytes written.
std::size_t WriteInForms(const unsigned char* p, std::size_t n, const PackedForms& packed, char* out);

// The CESU-8 form of a zero-terminated 8-bit text in the system ANSI code page (1252 outside Windows).
std::string Cesu8FromAnsi(const char* text);

}  // namespace ondrix
