// The top-level windows this process shows, as the host's watcher threads look for the plug-in's dialogs and
// message boxes.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// The visible top-level windows of this process for which `wanted` is true, in z-order.
std::vector<HWND> VisibleWindowsOfThisProcess(const std::function<bool(HWND)>& wanted);
