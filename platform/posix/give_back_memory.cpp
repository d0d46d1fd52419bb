#include "platform/give_back_memory.h"

#include <malloc.h>

namespace platform {

// glibc returns the top of the heap by itself only past its trim threshold, which it raises as large blocks
// come and go, and never the free pages inside the heap; malloc_trim does both.
void GiveBackFreedMemory() noexcept { static_cast<void>(malloc_trim(0)); }

}  // namespace platform
