/*
 * Reads the process's memory as the system counts it, from the process memory counters on Windows
 * and from /proc/self on Linux. ProcessBytes gives the current amount and PeakProcessBytes the
 * highest so far, both in bytes.
 */
#include "bench/cross/process_memory.h"

#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>

#include <fstream>
#endif

namespace {

#if defined(_WIN32)
// Setting cb to the size of the extended struct is what lets the call fill PrivateUsage. The
// function throws if the call fails.
PROCESS_MEMORY_COUNTERS_EX Counters() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
    throw std::runtime_error("the process's memory cannot be read");
  }
  return counters;
}
#endif

}  // namespace

double ProcessBytes() {
#if defined(_WIN32)
  const PROCESS_MEMORY_COUNTERS_EX counters = Counters();
  // Wine leaves PrivateUsage at 0; the commit charge is the same count there.
  return double(counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage);
#else
  long pages = 0;
  long resident = 0;
  // The second field of statm is the resident page count. If the file cannot be read, both fields
  // stay 0 and the result is 0.
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE));
#endif
}

std::size_t PeakProcessBytes() {
#if defined(_WIN32)
  return Counters().PeakWorkingSetSize;
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The value is in kB. For example, "VmHWM:   2048 kB" gives 2048 × 1024 = 2,097,152.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  throw std::runtime_error("no VmHWM in /proc/self/status");
#endif
}
