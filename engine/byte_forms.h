// A single-byte code page as the engine library's byte calls take it: the UTF-8 form of each byte's character.
// With it a host text goes into the engine's encoding in one pass, without first being widened to UTF-16.
#pragma once

#include <array>

#include "ondrix/ondrix.h"
#include "platform/single_byte_widening.h"

using TByteForms = std::array<OndrixByteForm, 256>;

// The forms of the characters that `units` gives each byte.
TByteForms ByteFormsOf(const platform::SingleByteUnits& units);

// The forms of the running ANSI code page, or null when it is a multi-byte one (a byte's character then
// depends on the bytes around it). Valid until the code page changes, which only tests do.
const TByteForms* AnsiByteForms();
