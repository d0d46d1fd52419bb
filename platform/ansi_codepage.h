// Conversion between the system ANSI code page (the host's 8-bit texts) and UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "platform/single_byte_widening.h"

namespace platform {

// Under a single-byte code page each byte becomes one UTF-16 unit; under a multi-byte one (932, 65001...) a
// character's bytes become its unit or units, and bytes that form no character what the system makes of them.
std::u16string WidenAnsi(std::string_view ansi);

// The same into `out`, replacing what it held; its block is reused when it is large enough.
void WidenAnsiInto(std::string_view ansi, std::u16string& out);

// A character the code page lacks becomes what the system's conversion makes of it ('?' when it has no
// better fit).
std::string NarrowAnsi(std::u16string_view text);

// The same, appended to `out`; a caller converting many texts reuses one buffer and allocates only when a
// text is longer than any before.
void AppendNarrowAnsi(std::u16string_view text, std::string& out);

// The units of the code page's 256 bytes when it is a single-byte page, as widening gives them; null under a
// multi-byte page, where a byte's character depends on the bytes around it.
const SingleByteUnits* SingleByteAnsiUnits() noexcept;

// The number of the code page these conversions use (Windows: the system's ANSI code page).
int AnsiCodePage() noexcept;

// True when a host text's bytes stand exactly for its widened text under the current code page: every byte
// widens to one unit, ASCII to itself and no other byte to ASCII, and narrowing each byte's unit gives the
// byte back (1252, 1251 and the other single-byte pages; not the multi-byte pages of East Asian systems).
// Readers may then work on the bytes themselves. Found once per code page.
bool AnsiBytesRoundTrip();

#if !defined(_WIN32)
// Test hook (Linux, which has no system code page and behaves as Windows does under 1252): makes the
// conversions above use code page 1252, 1251 or 65001 (UTF-8) from now on. Any other number changes nothing
// and gives false.
bool SelectAnsiCodePageForTesting(int codePage) noexcept;
#endif

}  // namespace platform
