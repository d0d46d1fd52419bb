// What the cross-built benchmark programs share: finding and starting the plug-in, the median of samples, and a
// main that reports a failure by the program's name.
#pragma once

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/plugin_host.h"

namespace bench {

// Quillet.nbp in the folder of argv[0].
inline std::string PluginBeside(const std::string& program) {
  const std::size_t slash = program.find_last_of("/\\");
  return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/Quillet.nbp";
}

// Starts the plug-in as a host does (its init and register calls), its message boxes captured, not shown.
inline void StartPlugin(PluginHost& host) {
  host.Init();
  host.Register();
  host.CaptureMessageBoxes();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the program; anything it throws ends it with status 1 and "NAME: what" on standard error.
template <typename Run>
int GuardedMain(const char* name, const Run& run, int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << name << ": " << error.what() << '\n';
    return 1;
  }
}

}  // namespace bench
