/*
 * Turns wide command-line arguments into UTF-8 strings and converts an argument to host text.
 */
#include "host/program_arguments.h"

#include "host/host_text.h"
#include "unicode/utf8.h"

std::vector<std::string> ProgramArguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  // The loop starts at 1, which skips the program's own name.
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument(argv[i]);
    arguments.push_back(unicode::Utf16ToUtf8(std::u16string(argument.begin(), argument.end())));
  }
  return arguments;
}

std::string ArgumentAsHostText(const std::string& argument, std::vector<char32_t>& lacking) {
  return HostTextFromUtf8(argument, lacking);
}
