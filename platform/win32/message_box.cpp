/*
 * Shows text in a task-modal message box owned by the active window.
 */
#include "platform/message_box.h"

#include <windows.h>

#include <string>

namespace platform {

void ShowMessageBox(std::u16string_view text) {
  const std::wstring message(text.begin(), text.end());
  MessageBoxW(GetActiveWindow(), message.c_str(), L"jx_Json", MB_OK | MB_TASKMODAL);
}

// The handler is ignored here.
void SetMessageBoxHandler(MessageBoxHandler, void*) {}

}  // namespace platform
