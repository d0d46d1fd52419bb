// The memory of the running process as the system counts it, for the measurements that are counts of pages.
#pragma once

#include <cstddef>

// What the process holds now. Windows: its committed private bytes; Linux: its resident size.
double ProcessBytes();

// The most the process has had in its pages so far (Linux: VmHWM; Windows: the peak working set, which wine
// takes from the same count).
std::size_t PeakProcessBytes();
