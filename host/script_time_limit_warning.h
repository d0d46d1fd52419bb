// The plug-in reads QUILLET_SCRIPT_TIMEOUT silently (a message box in the middle of a publication would not
// help); quillet-host is where an author tries a setting, so it says when one is not used.
#pragma once

#include <ostream>

// Writes one warning line naming the setting and the limit used instead, when QUILLET_SCRIPT_TIMEOUT is set to
// a text that is not a whole number of seconds; nothing otherwise.
void WarnOfScriptTimeLimitSetting(std::ostream& notes);
