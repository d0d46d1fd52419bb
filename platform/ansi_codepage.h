// Conversion between the system ANSI code page (the host's 8-bit texts) and UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Each byte becomes one UTF-16 unit (the ANSI code pages the host runs under are single-byte).
std::u16string WidenAnsi(std::string_view ansi);

// A character the code page lacks becomes what the system's conversion makes of it ('?' when it has no
// better fit).
std::string NarrowAnsi(std::u16string_view text);

// The same into `out`, replacing what it held; its capacity is reused, so a caller converting many texts
// allocates only when a text is longer than any before.
void NarrowAnsiInto(std::u16string_view text, std::string& out);

}  // namespace platform
