/*
 * On POSIX a path is its bytes as given, so each conversion copies the text unchanged.
 */
#include "host/native_path.h"

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::filesystem::path PathFromHostText(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string ShownPath(const std::filesystem::path& path) { return path.native(); }
