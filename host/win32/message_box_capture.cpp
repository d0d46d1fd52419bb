#include "host/message_box_capture.h"

#include <windows.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/utf8.h"

namespace {

constexpr int kMessageTextId = 0xFFFF;  // the static control that holds a message box's text

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const int copied = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
  text.resize(static_cast<std::size_t>(copied));
  return platform::Utf16ToUtf8(text);
}

struct Scan {
  DWORD process;
  std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
  auto* scan = reinterpret_cast<Scan*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (owner == scan->process && IsWindowVisible(window) && lstrcmpW(className, L"#32770") == 0) {
    scan->boxes.push_back(window);
  }
  return TRUE;
}

}  // namespace

// A thread of its own, since the box's modal loop blocks the thread that called the plug-in.
struct MessageBoxCapture::Watcher {
  std::atomic<bool> stop{false};
  std::thread thread;
};

MessageBoxCapture::MessageBoxCapture(const DynamicLibrary& plugin) : plugin_(plugin), watcher_(new Watcher) {
  watcher_->thread = std::thread([this] {
    std::set<HWND> answered;
    while (!watcher_->stop) {
      Scan scan{GetCurrentProcessId(), {}};
      EnumWindows(&CollectBox, reinterpret_cast<LPARAM>(&scan));
      for (HWND box : scan.boxes) {
        if (answered.count(box) != 0) continue;
        HWND textControl = GetDlgItem(box, kMessageTextId);
        Record(textControl != nullptr ? WindowText(textControl) : WindowText(box));
        answered.insert(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
      for (auto it = answered.begin(); it != answered.end();) it = IsWindow(*it) ? std::next(it) : answered.erase(it);
      Sleep(20);
    }
  });
}

MessageBoxCapture::~MessageBoxCapture() {
  watcher_->stop = true;
  watcher_->thread.join();
}
