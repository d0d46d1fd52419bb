// File names between quillet-host's texts and the system's. On Windows a name is UTF-16, so a folder whose
// letters the code page lacks can still be named; the host's texts are UTF-8 (the command line, a script
// saved as Unicode) or bytes in the ANSI code page (a script without a mark, a variable's value). On Linux a
// name is the file system's bytes, which both kinds of text already are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A file name written in UTF-8.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// A file name written in the host's code page, as the plug-in's texts and a script without a mark are.
std::filesystem::path PathFromHostText(std::string_view text);

// A file name as quillet-host shows it in its messages: message text (host/standard_output.h), so that on
// Windows a console shows every letter of it, and redirected output has it in the code page as everything else.
std::string ShownPath(const std::filesystem::path& path);
