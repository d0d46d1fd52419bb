// Host texts: the 8-bit, zero-terminated texts in host memory through which every parameter arrives and
// every result leaves.
#pragma once

#include <string>
#include <string_view>

#include "plugin/host_api.h"

// Narrows the text to the ANSI code page and puts it into the slot in a fresh host block, releasing the
// block the slot held. The new block belongs to the host. No slot at all (null) takes nothing.
void AssignHostText(HostTextSlot* slot, std::u16string_view text);

// The slot's text widened to UTF-16; a null slot, or a slot holding null, reads as empty.
std::u16string ReadHostText(const HostTextSlot* slot);

// True when the slot is null, holds null or holds an empty text.
bool HostTextIsEmpty(const HostTextSlot* slot);
