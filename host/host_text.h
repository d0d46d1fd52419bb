// Unicode text (the command line on Windows, a script saved as Unicode) turned into the plug-in's texts,
// which are bytes in the ANSI code page, as the authoring application holds text typed into it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text in the code page, each character the page lacks written '?' (never a look-alike, which would pass
// for the author's text). Each character it lacked is added to `lacking` once, in the order met.
std::string HostTextFromUtf8(std::string_view utf8, std::vector<char32_t>& lacking);

// "code page 1252 has no U+0416 or U+03A9, so the plug-in gets ? for them", for the warning after a text
// lost characters (a few are named, then how many more).
std::string LackingCharacters(const std::vector<char32_t>& lacking);
