// No C++ exception may leave the library: its callers are C. Every export runs its work through Guarded,
// which turns anything thrown into the export's failure result.
#pragma once

#include <utility>

namespace ondrix {

template <class Result, class Body>
Result Guarded(Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

// For exports without a result: what failed has nothing to report.
template <class Body>
void Guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace ondrix
