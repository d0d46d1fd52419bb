#include "host/file_bytes.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/host_error.h"
#include "host/native_path.h"

namespace {

std::string Reason(int error) {
  switch (error) {
    case ENOENT: return "no such file";
    case EACCES: return "permission denied";
    case EISDIR: return "it is a directory";
    default: return std::generic_category().message(error);
  }
}

}  // namespace

std::string ReadFileBytes(const std::filesystem::path& path, const std::string& what) {
  const auto fail = [&](const std::string& reason) -> HostError {
    return HostError("cannot read " + what + " " + ShownPath(path) + ": " + reason);
  };
  // Asked first, because opening a directory succeeds on Linux and fails on Windows with a vague reason.
  std::error_code status;
  const std::filesystem::file_type type = std::filesystem::status(path, status).type();
  if (type == std::filesystem::file_type::not_found) throw fail(Reason(ENOENT));
  if (type == std::filesystem::file_type::directory) throw fail(Reason(EISDIR));
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw fail(Reason(errno != 0 ? errno : EACCES));
  // Read into a block of the file's size: a stream's growing buffer and its final copy would take three
  // times a large file. A file that grows meanwhile is read to its end all the same.
  std::string bytes;
  std::error_code sizeUnknown;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeUnknown);
  if (!sizeUnknown && size < bytes.max_size()) bytes.resize(static_cast<std::size_t>(size));
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  char more[65536];
  while (file.read(more, sizeof more) || file.gcount() > 0) bytes.append(more, static_cast<std::size_t>(file.gcount()));
  if (file.bad()) throw fail("a read error");
  return bytes;
}

std::string ReadStandardInput() {
#ifdef _WIN32
  // Text mode would turn CR LF into LF and stop at a Ctrl-Z; the script's bytes are wanted as they are.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, got);
  if (std::ferror(stdin)) {
    throw HostError("cannot read the script from standard input: " + std::generic_category().message(errno));
  }
  return bytes;
}
