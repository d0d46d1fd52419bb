// The time limit of script runs. Duktape's executor asks, every few hundred thousand instructions, whether
// the running script has overrun (ondrix_exec_timeout_check, duktape_hooks.h, wired in duktape_build.c); once
// the answer is yes it stays yes until the run has unwound, so no try/catch or finally in the script can keep
// it going.
#pragma once

#include "ondrix/runtime.h"

namespace ondrix {

// Starts the clock of a run that begins with nothing else of the isolate running.
void StartRunClock(Isolate* iso) noexcept;

}  // namespace ondrix
