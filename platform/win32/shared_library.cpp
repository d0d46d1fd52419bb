#include "platform/shared_library.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform {
namespace {

std::wstring AsWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string AsText(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// The full path of a loaded module, however long.
std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The folder part of a path, without the separator; empty when the path has none.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The folder of the module (plug-in or program) that holds this code, found through an address inside it.
std::wstring OwnModuleFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnModuleFolder), &self)) {
    return {};
  }
  return FolderOf(ModulePath(self));
}

// Windows' system folder (System32, or SysWOW64 for a 32-bit process on 64-bit Windows).
std::wstring SystemFolder() {
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// What a failed load means for the person who installed the files. The format errors are what Windows says
// of a file that is damaged, cut short by a download, or a library for 64-bit or another kind of system: the
// remedy is the same for each.
std::u16string LoadFailure(DWORD code) {
  switch (code) {
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_FILE_CORRUPT:
      return u"is not a 32-bit Windows library: the file may be damaged; download the release again";
    case ERROR_MOD_NOT_FOUND:
      return u"could not be loaded: a library it needs is missing (Windows error 126)";
    case ERROR_PROC_NOT_FOUND:
      return u"could not be loaded: a library it needs lacks a function it uses (Windows error 127)";
    case ERROR_ACCESS_DENIED:
      return u"could not be loaded: access is denied (Windows error 5)";
    case ERROR_DLL_INIT_FAILED:
      return u"could not be loaded: it failed to start (Windows error 1114)";
    default:
      return u"could not be loaded: Windows error " + AsText(std::to_wstring(code));
  }
}

// The library `module` as loaded, or not loaded with the reason of the failed call that gave it.
TSharedLibrary Loaded(HMODULE module, std::u16string& reason) {
  if (module == nullptr) {
    reason = LoadFailure(GetLastError());
    return TSharedLibrary();
  }
  return TSharedLibrary(module, AsText(ModulePath(module)));
}

// No "cannot find" or "bad image" dialog from the system: the caller tells the person at the screen itself.
class QuietErrors {
 public:
  QuietErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_); }
  ~QuietErrors() { SetThreadErrorMode(previous_, nullptr); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  DWORD previous_ = 0;
};

}  // namespace

TSharedLibrary::~TSharedLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* TSharedLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

TSharedLibrary LoadSharedLibraryFile(const std::filesystem::path& path, LoadStyle style, std::u16string& reason) {
  // A bare name would be searched for (the program's folder first); the altered search also needs a full path.
  std::error_code unknown;
  std::filesystem::path full = std::filesystem::absolute(path, unknown);
  if (unknown) full = path;
  const QuietErrors quiet;
  return Loaded(style == LoadStyle::Plain ? LoadLibraryW(full.c_str())
                                          : LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH),
                reason);
}

std::u16string SharedLibraryFileName(std::u16string_view name) { return std::u16string(name) + u".dll"; }

TSharedLibraryLoad LoadSharedLibraryBesideModule(std::u16string_view fileName) {
  const QuietErrors quiet;
  TSharedLibraryLoad load;
  std::vector<std::wstring> folders;
  for (const std::wstring& folder : {OwnModuleFolder(), FolderOf(ModulePath(nullptr)), SystemFolder()}) {
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  for (const std::wstring& folder : folders) {
    load.searchedFolders.push_back(AsText(folder));
    const std::wstring candidate = folder + L"\\" + AsWide(fileName);
    if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // The library's own imports are then looked for beside it too.
    load.library = Loaded(LoadLibraryExW(candidate.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), load.reason);
    if (!load.library.IsLoaded()) load.refusedFile = AsText(candidate);
    return load;
  }
  return load;
}

}  // namespace platform
