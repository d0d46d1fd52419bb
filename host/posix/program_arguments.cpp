/*
 * On POSIX the arguments stay raw bytes, and argv[0], the program's name, is skipped.
 */
#include "host/program_arguments.h"

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ArgumentAsHostText(const std::string& argument, std::vector<char32_t>&) { return argument; }
