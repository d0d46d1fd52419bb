// The UTF-8 byte-order mark (the bytes EF BB BF) at the start of a host text: files that Windows editors save
// as UTF-8 begin with it, and the JSON readers skip it.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// How many leading units of a text widened from the ANSI code page are the mark: its three bytes as the
// running code page widens them, or U+00EF U+00BB U+061F, the form that one code page's round trip gives
// it. 0 when the text does not start with it.
std::size_t WidenedByteOrderMarkUnits(std::u16string_view text);

// The host text without a leading mark, its three bytes, for a reader of the bytes themselves. Under a
// single-byte code page that is where WidenedByteOrderMarkUnits finds it in the widened text (each byte is one
// unit there, and no other three bytes widen to either form of the mark).
std::string_view WithoutByteOrderMark(std::string_view bytes);

}  // namespace platform
