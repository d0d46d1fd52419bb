// The standard setting inside, and the caller's setting given back afterwards with its own exception flags,
// even when the work raises every flag on both units: SSE's register exactly as it was; on the x87 unit the
// work's flags are left out where the caller unmasks their exceptions (one would trap at its next instruction).
#include "runtime/floating_point_environment.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <emmintrin.h>
#include <vector>

#include "tests/support/floating_point_settings.h"

namespace {

using test_support::ExceptionFlags;
using test_support::FloatingPointSettings;

volatile double gDoubles[] = {0.0, 1.0, DBL_MAX, DBL_MIN, 4.9406564584124654e-324};
volatile long double gLongDoubles[] = {0.0L, 1.0L, LDBL_MAX, LDBL_MIN, LDBL_TRUE_MIN};
volatile double gDoubleSink;
volatile long double gLongDoubleSink;

// Invalid operation (0/0), division by zero, overflow, underflow, a denormal operand and inexact results,
// on SSE through its own instructions (the 32-bit build computes doubles on the x87 unit) and on the x87 unit.
QUILLET_FULL_PRECISION_WORK void RaiseEveryFlag() {
  const auto sse = [](int i) { return _mm_set_sd(gDoubles[i]); };
  gDoubleSink = _mm_cvtsd_f64(_mm_div_sd(sse(0), sse(0)));
  gDoubleSink = _mm_cvtsd_f64(_mm_div_sd(sse(1), sse(0)));
  gDoubleSink = _mm_cvtsd_f64(_mm_mul_sd(sse(2), sse(2)));
  gDoubleSink = _mm_cvtsd_f64(_mm_mul_sd(sse(3), sse(3)));
  gDoubleSink = _mm_cvtsd_f64(_mm_add_sd(sse(4), sse(1)));
  gLongDoubleSink = gLongDoubles[0] / gLongDoubles[0];
  gLongDoubleSink = gLongDoubles[1] / gLongDoubles[0];
  gLongDoubleSink = gLongDoubles[2] * gLongDoubles[2];
  gLongDoubleSink = gLongDoubles[3] * gLongDoubles[3];
  gLongDoubleSink = gLongDoubles[4] + gLongDoubles[1];
}

struct Inside {
  std::uint16_t x87;
  std::uint32_t sseControl;
  ExceptionFlags raised;
};

Inside UnderTheGuard() {
  const runtime::StandardFloatingPoint standard;
  Inside inside{runtime::ReadX87ControlWord(), runtime::ReadSseControl() & ~0x3Fu, {}};
  RaiseEveryFlag();
  inside.raised = test_support::ReadExceptionFlags();
  return inside;
}

TEST(StandardFloatingPoint, GivesTheCallersSettingAndFlagsBack) {
  for (const FloatingPointSettings& caller : test_support::HostFloatingPointSettings()) {
    // None; the inexact flag alone, as a host's arithmetic nearly always leaves it; every flag the caller's
    // setting masks (with an unmasked one set, the caller itself would trap).
    const ExceptionFlags callersOwn[] = {
        {0, 0},
        {static_cast<std::uint16_t>(caller.x87 & 0x20), (caller.sse >> 7) & 0x20},
        {static_cast<std::uint16_t>(caller.x87 & 0x3F), (caller.sse >> 7) & 0x3F},
    };
    for (const ExceptionFlags& own : callersOwn) {
      Inside inside{};
      FloatingPointSettings after{};
      ExceptionFlags flagsAfter{};
      {
        const test_support::ScopedFloatingPointSettings applied(caller);
        test_support::RaiseExceptionFlags(own);
        inside = UnderTheGuard();
        after = test_support::ReadFloatingPointSettings();
        flagsAfter = test_support::ReadExceptionFlags();
      }
      const std::string what = ::testing::PrintToString(caller) + ", the caller's own flags x87 " +
                               std::to_string(own.x87) + ", SSE " + std::to_string(own.sse);
      EXPECT_EQ(inside.x87, 0x037F) << what;
      EXPECT_EQ(inside.sseControl, 0x1F80u) << what;
      EXPECT_EQ(inside.raised.x87, 0x3F) << "the work raised every x87 flag, " << what;
      EXPECT_EQ(inside.raised.sse, 0x3Fu) << "the work raised every SSE flag, " << what;
      EXPECT_EQ(after, caller) << what;
      EXPECT_EQ(flagsAfter.sse, own.sse) << what;
      EXPECT_EQ(flagsAfter.x87 & own.x87, own.x87) << "the caller's own x87 flags kept, " << what;
      EXPECT_EQ(flagsAfter.x87 & ~caller.x87 & 0x3F, 0) << "an unmasked x87 flag pending, " << what;
    }
  }
}

}  // namespace
