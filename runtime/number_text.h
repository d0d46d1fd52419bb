// Number <-> decimal text without the C library's locale: the JSON reader and writer need "." whatever
// locale the host process has set, and the variant needs the user's separator, which it passes in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The general number text: at most 15 significant digits, plain notation for decimal exponents from
// -3 to 15, otherwise "d.dddE-x"; "0" for both zeros; "INF", "-INF", "NAN". Rounds from the full
// precision of the argument, so pass a double (widened) where double precision is what is shown.
std::u16string GeneralNumberText(long double value, char16_t separator);

// The same, appended to `out` (the writer builds one text and wants no temporary per number).
void AppendGeneralNumberText(std::u16string& out, long double value, char16_t separator);

// The longest general number text: sign, 15 digits, separator, "E-" and a four-digit exponent, or padding
// zeros up to the sixteenth place.
constexpr std::size_t kMaxGeneralNumberText = 32;

// The same, written at `out`, which has room for kMaxGeneralNumberText units; yields the end of what it wrote.
char16_t* WriteGeneralNumberText(char16_t* out, long double value, char16_t separator);

// value := +-digits x 10^exp10, correctly rounded to the extended type. `digits` holds ASCII decimal digits
// only (leading zeros allowed; empty reads as 0). Yields false, leaving `value` alone, when the magnitude
// lies beyond the extended range; a magnitude too small for it comes back as zero (or a subnormal).
bool DecimalToExtended(bool negative, std::string_view digits, std::int64_t exp10, long double& value);

// The same for a mantissa that the caller has already gathered into 64 bits.
bool DecimalToExtended(bool negative, std::uint64_t mantissa, std::int64_t exp10, long double& value);

}  // namespace runtime
