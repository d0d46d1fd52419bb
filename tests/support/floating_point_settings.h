// The floating-point settings a host process may leave for the code it calls: the x87 control word (32-bit x86
// only) and SSE's control register. Tests run the same work under each and expect the same numbers, and the
// caller's setting unchanged afterwards.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "runtime/floating_point_environment.h"
#include "runtime/x87_precision.h"

namespace test_support {

struct FloatingPointSettings {
  const char* what;
  std::uint16_t x87;  // on x86-64 too, where long double lives on the x87 unit
  std::uint32_t sse;

  bool operator==(const FloatingPointSettings& other) const {
    if (x87 != other.x87) return false;
    // The exception flags (bits 0-5) are results, not settings.
    return (sse & ~0x3Fu) == (other.sse & ~0x3Fu);
  }
};

inline std::ostream& operator<<(std::ostream& out, const FloatingPointSettings& s) {
  return out << s.what << " (x87 " << std::hex << s.x87 << ", SSE " << s.sse << std::dec << ")";
}

inline FloatingPointSettings ReadFloatingPointSettings() {
  FloatingPointSettings s{"now", 0x037F, 0};
  s.x87 = runtime::ReadX87ControlWord();
  s.sse = runtime::ReadSseControl();
  return s;
}

inline void ApplyFloatingPointSettings(const FloatingPointSettings& s) {
  asm volatile("fnclex" : : : "memory");  // no flag of the test's own may trap under an unmasked setting
  runtime::LoadX87ControlWord(s.x87);
  runtime::LoadSseControl(s.sse);
}

// What hosts are seen to set. The standard setting (every exception masked, nearest, full precision, no
// flushing) comes first: results under it are what the others must give.
inline std::vector<FloatingPointSettings> HostFloatingPointSettings() {
  return {
      {"the units' own defaults", 0x037F, 0x1F80},
      {"53-bit precision, as most hosts compute", 0x027F, 0x1F80},
      {"24-bit precision", 0x007F, 0x1F80},
      {"rounding up at 53 bits", 0x0A7F, 0x5F80},
      {"rounding toward zero at 64 bits", 0x0F7F, 0x7F80},
      {"rounding down at 24 bits", 0x047F, 0x3F80},
      // Set as 0x1332; the unit reads bit 6 back as set.
      {"invalid operation, division by zero and overflow unmasked", 0x1372, 0x1900},
      {"subnormals flushed to zero", 0x037F, 0x9FC0},
  };
}

// Exception flags that a caller raised itself before a call, as its own arithmetic leaves them: bits 0-5 of
// the x87 status word and of SSE's register. A call must leave them set.
struct ExceptionFlags {
  std::uint16_t x87;
  std::uint32_t sse;
};

inline ExceptionFlags ReadExceptionFlags() {
  return {static_cast<std::uint16_t>(runtime::ReadX87StatusWord() & 0x3F), runtime::ReadSseControl() & 0x3Fu};
}

// Raises flags whose exceptions are masked under the setting in force (an unmasked one would trap).
inline void RaiseExceptionFlags(const ExceptionFlags& flags) {
  runtime::X87Environment environment;
  runtime::StoreX87Environment(environment);
  environment.status |= flags.x87;
  runtime::LoadX87Environment(environment);
  runtime::LoadSseControl(runtime::ReadSseControl() | flags.sse);
}

// Applies a setting for the life of the object, then gives the test its own back.
class ScopedFloatingPointSettings {
 public:
  explicit ScopedFloatingPointSettings(const FloatingPointSettings& s) : saved_(ReadFloatingPointSettings()) {
    ApplyFloatingPointSettings(s);
  }
  ~ScopedFloatingPointSettings() { ApplyFloatingPointSettings(saved_); }
  ScopedFloatingPointSettings(const ScopedFloatingPointSettings&) = delete;
  ScopedFloatingPointSettings& operator=(const ScopedFloatingPointSettings&) = delete;

 private:
  FloatingPointSettings saved_;
};

}  // namespace test_support
