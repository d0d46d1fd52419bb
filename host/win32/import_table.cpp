#include "host/win32/import_table.h"

#include <cstring>
#include <string>
#include <utility>

#include "host/host_error.h"

namespace {

PageProtectFn g_pageProtect = &VirtualProtect;

std::string SystemErrorText(DWORD code) { return "system error " + std::to_string(code); }

}  // namespace

void** ImportSlot(HMODULE module, const char* library, const char* function) {
  auto* const base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
    // The names sit in the original thunks; the bound addresses, which the calls go through, in the first ones.
    if (entry->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

DWORD WritableFormOf(DWORD protection) {
  // The modifiers (guard page, caching) stay as they are; only the access changes.
  const DWORD modifiers = protection & ~DWORD{0xFF};
  switch (protection & 0xFF) {
    case PAGE_EXECUTE:
    case PAGE_EXECUTE_READ:
      return PAGE_EXECUTE_READWRITE | modifiers;
    case PAGE_NOACCESS:
    case PAGE_READONLY:
      return PAGE_READWRITE | modifiers;
    default:  // already writable (PAGE_READWRITE, PAGE_WRITECOPY and their execute forms)
      return protection;
  }
}

void* ReplaceImport(void** slot, void* replacement) {
  // The table may sit in a read-only section once the loader has filled it, and on a page it shares with code.
  MEMORY_BASIC_INFORMATION page{};
  if (VirtualQuery(slot, &page, sizeof(page)) == 0) {
    throw HostError("cannot find the protection of an import slot's page (" + SystemErrorText(GetLastError()) + ")");
  }
  const DWORD writable = WritableFormOf(page.Protect);
  if (writable == page.Protect) return std::exchange(*slot, replacement);

  DWORD before = 0;
  if (g_pageProtect(slot, sizeof(void*), writable, &before) == FALSE) {
    throw HostError("cannot make an import slot writable (" + SystemErrorText(GetLastError()) + ")");
  }
  void* const previous = std::exchange(*slot, replacement);
  // Should the old protection not come back, the page merely stays writable: the slot holds what it must, so
  // there is nothing to undo and nothing the caller could do better.
  DWORD unused = 0;
  static_cast<void>(g_pageProtect(slot, sizeof(void*), before, &unused));
  return previous;
}

ImportPatch::ImportPatch(const std::vector<std::pair<void**, void*>>& redirects) {
  replaced_.reserve(redirects.size());  // so that keeping what a slot held cannot fail once it is changed
  try {
    for (const auto& [slot, replacement] : redirects) {
      void* const previous = ReplaceImport(slot, replacement);
      replaced_.emplace_back(slot, previous);
    }
  } catch (...) {
    Restore();
    throw;
  }
}

ImportPatch::~ImportPatch() { Restore(); }

void ImportPatch::Restore() noexcept {
  // Last changed, first put back, so that a slot named twice ends with what it held at first.
  for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
    try {
      ReplaceImport(it->first, it->second);
    } catch (...) {  // a page that stays read-only, or no memory left for the error's text
      // The slot keeps calling its replacement (see the header): nothing better is possible here.
    }
  }
  replaced_.clear();
}

PageProtectForTesting::PageProtectForTesting(PageProtectFn replacement) : before_(g_pageProtect) {
  g_pageProtect = replacement;
}

PageProtectForTesting::~PageProtectForTesting() { g_pageProtect = before_; }
