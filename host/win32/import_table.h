// The entries of a loaded module's import table: where the module calls a function of another library.
#pragma once

#include <windows.h>

// The slot through which `module` calls `function` of `library` (names compared without letter case for the
// library), or null when it does not import it by name.
void** ImportSlot(HMODULE module, const char* library, const char* function);

// Makes the module call `replacement` through `slot` from now on; gives what the slot held before.
void* ReplaceImport(void** slot, void* replacement);
