// The Windows plug-in file as the host application and Windows see it: a 32-bit DLL that exports exactly
// the seven entry points under their bare names, imports nothing but system DLLs (the engine library is
// loaded at first use, from beside the plug-in, so a host's plain load call never looks for it), and carries
// a version resource.
#if defined(_WIN32)

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

// Reads the whole file into memory and parses it as a 32-bit PE image. It finds the PE header
// through the offset stored at 0x3C, then copies the file header, the 32-bit optional header and
// the section table. Later lookups turn relative virtual addresses into file offsets through that
// table. It throws std::runtime_error when the signature is missing or a read would pass the end
// of the file.
class PeImage {
 public:
  explicit PeImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const auto peOffset = Read<std::uint32_t>(0x3C);
    if (Read<std::uint32_t>(peOffset) != 0x00004550) throw std::runtime_error("no PE signature");
    file_ = Read<IMAGE_FILE_HEADER>(peOffset + 4);
    // The optional header is always read in its 32-bit layout; the Magic check in the first test
    // is what confirms the file really uses it.
    optional_ = Read<IMAGE_OPTIONAL_HEADER32>(peOffset + 4 + sizeof(IMAGE_FILE_HEADER));
    // The section table starts SizeOfOptionalHeader bytes after the file header, not
    // sizeof(IMAGE_OPTIONAL_HEADER32) bytes, so this stays right even when the header's declared
    // size differs from the struct.
    const std::size_t sections = peOffset + 4 + sizeof(IMAGE_FILE_HEADER) + file_.SizeOfOptionalHeader;
    for (int i = 0; i < file_.NumberOfSections; ++i) {
      sections_.push_back(Read<IMAGE_SECTION_HEADER>(sections + static_cast<std::size_t>(i) * sizeof(IMAGE_SECTION_HEADER)));
    }
  }

  const IMAGE_FILE_HEADER& FileHeader() const { return file_; }
  const IMAGE_OPTIONAL_HEADER32& OptionalHeader() const { return optional_; }

  // Follows the export directory to its AddressOfNames array, in which each entry is an address of
  // a NUL-terminated name. Names come back in table order, and a PE file keeps that table sorted
  // for binary search. An image without an export directory gives an empty list.
  std::vector<std::string> ExportNames() const {
    const auto& directory = optional_.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0) return {};
    const auto exports = Read<IMAGE_EXPORT_DIRECTORY>(Offset(directory.VirtualAddress));
    std::vector<std::string> names;
    for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
      names.push_back(String(Read<DWORD>(Offset(exports.AddressOfNames) + i * sizeof(DWORD))));
    }
    return names;
  }

  // Walks the import descriptors one after another until the all-zero descriptor that ends the
  // array, detected here by its Name being 0.
  std::vector<std::string> ImportedLibraries() const {
    const auto& directory = optional_.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> names;
    for (std::size_t at = Offset(directory.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      const auto descriptor = Read<IMAGE_IMPORT_DESCRIPTOR>(at);
      if (descriptor.Name == 0) break;
      names.push_back(String(descriptor.Name));
    }
    return names;
  }

 private:
  template <typename T>
  T Read(std::size_t offset) const {
    // Each read is bounds-checked against the loaded bytes. memcpy copies the struct out, so
    // unaligned offsets are harmless.
    if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("read past the end of the image");
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  std::size_t Offset(DWORD rva) const {
    for (const auto& section : sections_) {
      // An address inside a section maps to that section's raw data. For example, address 0x2010
      // in a section at VirtualAddress 0x2000 with PointerToRawData 0x600 gives file offset 0x610.
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.Misc.VirtualSize) {
        return rva - section.VirtualAddress + section.PointerToRawData;
      }
    }
    throw std::runtime_error("address outside every section");
  }

  // Builds the string from the bytes up to the first NUL after the mapped offset.
  std::string String(DWORD rva) const { return std::string(bytes_.data() + Offset(rva)); }

  std::vector<char> bytes_;
  IMAGE_FILE_HEADER file_{};
  IMAGE_OPTIONAL_HEADER32 optional_{};
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

std::string Lower(std::string text) {
  // Each char is cast through unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The host's seven entry points, and the note on the last action that a host may ask for.
TEST(WindowsImage, IsA32BitDllExportingExactlyTheSevenBareNamesAndTheNote) {
  const PeImage image(PluginPath());
  EXPECT_EQ(image.FileHeader().Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_NE(image.FileHeader().Characteristics & IMAGE_FILE_DLL, 0);
  EXPECT_EQ(image.OptionalHeader().Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  // The list is in byte order, where 'j' sorts before 'n', so it matches the sorted export name
  // table directly.
  const std::vector<std::string> expected = {"jxLastActionNote", "nbEditAction", "nbExecAction", "nbInitPlugIn",
                                             "nbMessage", "nbRegisterInterfaceAccess", "nbRegisterPlugIn",
                                             "nbRegisterScriptProcessor"};
  EXPECT_EQ(image.ExportNames(), expected);
}

TEST(WindowsImage, ImportsOnlySystemLibraries) {
  // Names are compared after lowering, since an import table may record a DLL name in any case.
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll",  "advapi32.dll",
                                         "comctl32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll"};
  const std::vector<std::string> imported = PeImage(PluginPath()).ImportedLibraries();
  // Guards against the loop below passing vacuously when no imports are found.
  EXPECT_FALSE(imported.empty());
  for (const std::string& library : imported) {
    EXPECT_EQ(allowed.count(Lower(library)), 1u) << "unexpected import " << library;
  }
}

TEST(WindowsImage, CarriesAVersionResource) {
  const std::string path = PluginPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  const auto text = [&](const char* key) {
    char* value = nullptr;
    UINT length = 0;
    // 040904B0 selects the string block for US English (0x0409) with Unicode code page 1200
    // (0x04B0).
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + key;
    // A missing key gives an empty string, so each check below fails instead of crashing.
    if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return std::string();
    return std::string(value);
  };
  EXPECT_EQ(text("ProductName"), "Quillet");
  EXPECT_EQ(text("FileDescription"), "jx_Json: JSON actions for publication scripts");
  EXPECT_EQ(text("OriginalFilename"), "Quillet.nbp");
  EXPECT_FALSE(text("FileVersion").empty());
}

}  // namespace

#endif  // _WIN32
