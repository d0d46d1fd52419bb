#include "host/message_box_capture.h"

#include <windows.h>

#include <atomic>
#include <set>
#include <thread>

#include "host/win32/process_windows.h"
#include "runtime/utf8.h"

namespace {

constexpr int kMessageTextId = 0xFFFF;  // the static control that holds a message box's text

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const int copied = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
  text.resize(static_cast<std::size_t>(copied));
  return runtime::Utf16ToUtf8(text);
}

bool IsMessageBox(HWND window) {
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  return lstrcmpW(className, L"#32770") == 0;
}

}  // namespace

// A thread of its own, since the box's modal loop blocks the thread that called the plug-in.
struct MessageBoxCapture::Watcher {
  std::atomic<bool> stop{false};
  std::thread thread;
};

MessageBoxCapture::MessageBoxCapture(const DynamicLibrary& plugin, MessageBoxReply reply)
    : plugin_(plugin), watcher_(new Watcher) {
  watcher_->thread = std::thread([this, reply] {
    std::set<HWND> answered;
    while (!watcher_->stop) {
      for (HWND box : VisibleWindowsOfThisProcess(&IsMessageBox)) {
        if (answered.count(box) != 0) continue;
        HWND textControl = GetDlgItem(box, kMessageTextId);
        Record(textControl != nullptr ? WindowText(textControl) : WindowText(box));
        answered.insert(box);
        if (reply == MessageBoxReply::Answer) PostMessageW(box, WM_COMMAND, IDOK, 0);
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
