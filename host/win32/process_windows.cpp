/*
 * Enumerates every top-level window and keeps those owned by this process that are visible and
 * pass the caller's filter. Collect accumulates the matches in a Scan that travels through the
 * enumeration's LPARAM.
 */
#include "host/win32/process_windows.h"

namespace {

struct Scan {
  DWORD process;
  const std::function<bool(HWND)>* wanted;
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM param) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): EnumWindows hands back the address it was given as the LPARAM.
  auto* scan = reinterpret_cast<Scan*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // The owner and visibility tests run first, so `wanted` is only called for this process's
  // visible windows.
  if (owner == scan->process && IsWindowVisible(window) && (*scan->wanted)(window)) scan->found.push_back(window);
  // Returning TRUE lets the enumeration go on over all windows.
  return TRUE;
}

}  // namespace

std::vector<HWND> VisibleWindowsOfThisProcess(const std::function<bool(HWND)>& wanted) {
  Scan scan{GetCurrentProcessId(), &wanted, {}};
  EnumWindows(&Collect, reinterpret_cast<LPARAM>(&scan));
  return scan.found;
}
