// Every export that does the engine's work runs it through Guarded, which keeps two promises to a C caller in
// someone else's process: no C++ exception leaves the library (anything thrown becomes the export's failure
// result), and the script computes as ECMAScript requires, in IEEE doubles rounded to nearest, whatever the
// caller's floating-point settings are (they come back on every way out: a result, a thrown script error, a
// time-limit stop, a failure).
#pragma once

#include <utility>

#include "runtime/floating_point_environment.h"

namespace ondrix {

template <class Result, class Body>
Result Guarded(Result fallback, Body&& body) noexcept {
  [[maybe_unused]] const runtime::StandardFloatingPoint standard;
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

// For exports without a result: what failed has nothing to report.
template <class Body>
void Guarded(Body&& body) noexcept {
  [[maybe_unused]] const runtime::StandardFloatingPoint standard;
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace ondrix
