// The entries of a loaded module's import table: where the module calls a function of another library, and
// how to make it call another one.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

// The slot through which `module` calls `function` of `library` (names compared without letter case for the
// library), or null when it does not import it by name.
void** ImportSlot(HMODULE module, const char* library, const char* function);

// The protection that allows writing and keeps everything `protection` allows: execute permission above all,
// since an import table may share its page with code.
DWORD WritableFormOf(DWORD protection);

// Makes the module call `replacement` through `slot` from now on; gives what the slot held before. Throws
// HostError, with the slot untouched, when its page cannot be made writable.
void* ReplaceImport(void** slot, void* replacement);

// A set of a module's import slots redirected for as long as the object lives: all of them or, when one
// cannot be written, none (the constructor throws HostError after putting back those it had changed).
class ImportPatch {
 public:
  // Each slot and the function it is to call.
  explicit ImportPatch(const std::vector<std::pair<void**, void*>>& redirects);
  // Puts back what each slot held. A slot that cannot be written then keeps calling its replacement, which is
  // why a replacement must stay callable for the process's life.
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

 private:
  void Restore() noexcept;

  std::vector<std::pair<void**, void*>> replaced_;  // each slot and what it held before
};

// The system's function that changes a page's protection, replaced for as long as the object lives: a test
// makes it fail to see what the patch does then.
using PageProtectFn = BOOL(WINAPI*)(LPVOID address, SIZE_T size, DWORD protection, PDWORD before);
class PageProtectForTesting {
 public:
  explicit PageProtectForTesting(PageProtectFn replacement);
  ~PageProtectForTesting();
  PageProtectForTesting(const PageProtectForTesting&) = delete;
  PageProtectForTesting& operator=(const PageProtectForTesting&) = delete;

 private:
  PageProtectFn before_;
};
