// The message of what `fn` throws, or "(no error)": tests compare the exact texts authors see.
#pragma once

#include <exception>
#include <string>

namespace test_support {

template <typename Fn>
std::string ErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace test_support
