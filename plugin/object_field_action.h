// jx_parsobj: one field of a JSON object, read with the plug-in's own JSON library (no engine needed).
#pragma once

#include "plugin/host_api.h"

// Stores the field's value as text in the variable the third slot names. A text that is empty, is not JSON
// or is not an object gets the "not json" message box; an absent field sets nothing. Always true.
bool ExecParseObject(const HostTextSlot* json, const HostTextSlot* field, const HostTextSlot* resultVariable);
