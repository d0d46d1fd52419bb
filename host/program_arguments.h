// The command line as quillet-host reads it: UTF-8 inside, so that a script or a plug-in in a folder whose
// letters the code page lacks can be named on it.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name. Windows: from the wide command line (wmain), as UTF-8. Linux: the
// bytes as given, which are the file system's names and the terminal's text.
#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, wchar_t** argv);
#else
std::vector<std::string> ProgramArguments(int argc, char** argv);
#endif

// An argument's text as the plug-in is given it (an --arg value). Windows: in the code page, each character
// the page lacks as '?' and added to `lacking`. Linux: the bytes as given.
std::string ArgumentAsHostText(const std::string& argument, std::vector<char32_t>& lacking);
