// Reading a script or a data file whole, byte for byte, with an error that says why it failed.
#pragma once

#include <filesystem>
#include <string>

// Throws HostError "cannot read <what> <path>: <reason>" (no such file, it is a directory, permission
// denied...), so a bad path never ends the host any other way.
std::string ReadFileBytes(const std::filesystem::path& path, const std::string& what);

// Everything on standard input, untranslated (no line-end conversion on Windows). Throws HostError.
std::string ReadStandardInput();
