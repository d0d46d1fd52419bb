// Texts shown on one line of quillet-host's output (the variable listing, a message box's line), so that every
// line stands for one thing whatever the text holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Control characters become escapes: \n, \r, \t, and \xHH for the others (below 0x20, and 0x7F). Everything
// else, backslashes and non-ASCII bytes included, stays as it is, so JSON reads as it was written.
std::string EscapedOnOneLine(std::string_view text);

// EscapedOnOneLine, and a text longer than kShownWhole bytes is cut after about kShownWhenCut bytes (never
// inside a UTF-8 character) and ends with "... (SIZE)", the whole text's size: {"title":"Field notes",... (1.7 MB).
inline constexpr std::size_t kShownWhole = 120;
inline constexpr std::size_t kShownWhenCut = 60;
std::string ShortenedOnOneLine(std::string_view text);

// "1 byte", "345 bytes", "12.3 KB", "1.7 MB", "2.0 GB", counted in 1024s as Windows shows file sizes.
std::string SizeInBytes(std::size_t bytes);
