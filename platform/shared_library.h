// Loading shared libraries: a plug-in by its path, as a host application loads it, and the libraries that a
// plug-in loads for itself while it runs, found beside the plug-in first.
//
// A host may load the plug-in from a folder of its own with a plain load call, so the system's own search
// (the host program's folder, the system folders, the path) would miss a library that ships beside the
// plug-in. Looking in the plug-in's folder first, by the module's own path, finds it however the host loaded
// us. After it, Windows looks only in folders that the host's own installation controls, the host program's
// folder and the system folder, by full path: never in the current folder, which is wherever the user last
// opened a document, nor on the path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A loaded shared library; unloads it when it goes, unless told to keep it for the rest of the process.
class TSharedLibrary {
 public:
  TSharedLibrary() = default;
  TSharedLibrary(void* handle, std::u16string path) : handle_(handle), path_(std::move(path)) {}
  ~TSharedLibrary();
  TSharedLibrary(TSharedLibrary&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}
  TSharedLibrary& operator=(TSharedLibrary&& other) noexcept {
    TSharedLibrary taken(std::move(other));
    std::swap(handle_, taken.handle_);
    std::swap(path_, taken.path_);
    return *this;
  }
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  bool IsLoaded() const { return handle_ != nullptr; }
  // The system's handle (HMODULE on Windows, dlopen's on Linux); null when not loaded.
  void* NativeHandle() const { return handle_; }
  // The full path of the loaded file.
  const std::u16string& Path() const { return path_; }
  // The address of the exported function `name`, or null when the library has none.
  void* Symbol(const char* name) const;
  // From now on nothing unloads the library: code and state in it may be reached until the process ends.
  void KeepForProcess() { handle_ = nullptr; }

 private:
  void* handle_ = nullptr;
  std::u16string path_;
};

struct TSharedLibraryLoad {
  TSharedLibrary library;      // loaded, or not when the search failed
  // The folders looked in, in order, without a trailing separator; the first is the module's own (none when
  // that is unknown).
  std::vector<std::u16string> searchedFolders;
  bool systemSearched = false;  // after them, the system's own search (Linux: the loader's)
  std::u16string refusedFile;  // a file that was found but could not be loaded (empty when none was found)
  std::u16string reason;       // why the refused file could not be loaded, as LoadSharedLibraryFile words it
};

// How a library is loaded by its path, as different host applications load their plug-ins. Linux loads both
// ways alike.
enum class LoadStyle {
  // Windows: LOAD_WITH_ALTERED_SEARCH_PATH, so the library's own imports are looked for beside it.
  BesideItsImports,
  // Windows: a plain LoadLibrary; its imports are looked for beside the host program, in the system folders
  // and on the path, not beside the library.
  Plain,
};

// Loads the library file at `path`, taken as given: a path without a folder names a file in the current
// folder, never one to search for. The path holds the file's name as the system stores it (UTF-16 on Windows,
// so any folder name works, in the code page or not). When the file cannot be loaded, the library returned
// is not loaded and `reason` says why, as the rest of a sentence whose subject is the file: "is not a 32-bit
// Windows library: the file may be damaged; download the release again" for a file that is no library for
// this process (damaged, cut short, or built for another kind of system), else "could not be loaded: ..." in
// words where the error is a common one, the system's number otherwise. Every message about a library that
// would not load takes its wording from here.
TSharedLibrary LoadSharedLibraryFile(const std::filesystem::path& path, LoadStyle style, std::u16string& reason);

// The file name the system gives the shared library called `name`: "ondrix.dll" on Windows, "libondrix.so"
// on Linux.
std::u16string SharedLibraryFileName(std::u16string_view name);

// Loads the library file `fileName` from the folder of the module this code is linked into (the plug-in, or
// the program), and when it is not there, on Windows from the program's folder and then the system folder, on
// Linux from where the loader looks for libraries. The first file found is the one loaded, or refused. Shows
// no system error dialog.
TSharedLibraryLoad LoadSharedLibraryBesideModule(std::u16string_view fileName);

}  // namespace platform
