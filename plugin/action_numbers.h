// The numbers under which the plug-in registers its four actions, and with which the host then edits and runs
// them. Tests, benchmarks and fuzzers that drive the plug-in through its exports use these too.
#pragma once

#include <cstdint>

namespace action {

inline constexpr std::int32_t kInit = 1;         // jx_init
inline constexpr std::int32_t kParse = 2;        // jx_parse
inline constexpr std::int32_t kStringify = 3;    // jx_stringfy
inline constexpr std::int32_t kParseObject = 4;  // jx_parsobj

}  // namespace action
