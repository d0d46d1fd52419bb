#include "platform/give_back_memory.h"

#include <malloc.h>

namespace platform {

// The C runtime's heap decommits its free regions only when asked; large blocks went back when freed.
void GiveBackFreedMemory() noexcept { static_cast<void>(_heapmin()); }

}  // namespace platform
