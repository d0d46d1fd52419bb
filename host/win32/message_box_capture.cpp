#include "host/message_box_capture.h"

#include <windows.h>

#include <atomic>
#include <set>
#include <thread>

#include "host/dynamic_library.h"
#include "host/win32/import_table.h"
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

// The capture that answers in place of the system. The plug-in's calls carry no context, and a module loaded
// twice is the same module, so there is one at a time, as the plug-in has one message box function.
MessageBoxCapture* g_answering = nullptr;

int WINAPI RecordMessageBoxW(HWND, LPCWSTR text, LPCWSTR, UINT) {
  if (g_answering != nullptr && text != nullptr) {
    g_answering->Record(runtime::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)));
  }
  return IDOK;
}

int WINAPI RecordMessageBoxA(HWND, LPCSTR text, LPCSTR, UINT) {
  if (g_answering != nullptr && text != nullptr) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    g_answering->Record(runtime::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide.c_str())));
  }
  return IDOK;
}

struct Redirect {
  const char* function;
  void* recorder;
};
const Redirect kRedirects[] = {
    {"MessageBoxW", reinterpret_cast<void*>(&RecordMessageBoxW)},
    {"MessageBoxA", reinterpret_cast<void*>(&RecordMessageBoxA)},
};

}  // namespace

// Answering: the plug-in's own calls to the system's message box functions are redirected to a recorder, so
// that a box costs nothing, needs no display (a build server, a service) and cannot be missed. Leaving boxes
// to the person: a thread of its own watches for them, since a box's modal loop blocks the thread that called
// the plug-in, and records each as it appears.
struct MessageBoxCapture::Watcher {
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<std::pair<void**, void*>> replaced;  // each redirected slot and the function it called before
  MessageBoxCapture* answeredBefore = nullptr;     // a capture of the same module made earlier, answering again after
};

MessageBoxCapture::MessageBoxCapture(const DynamicLibrary& plugin, MessageBoxReply reply)
    : plugin_(plugin), watcher_(new Watcher) {
  if (reply == MessageBoxReply::Answer) {
    const auto module = static_cast<HMODULE>(plugin_.NativeHandle());
    for (const Redirect& redirect : kRedirects) {
      void** slot = ImportSlot(module, "user32.dll", redirect.function);
      if (slot == nullptr || *slot == redirect.recorder) continue;
      watcher_->replaced.emplace_back(slot, ReplaceImport(slot, redirect.recorder));
    }
    watcher_->answeredBefore = g_answering;
    g_answering = this;
    return;
  }
  watcher_->thread = std::thread([this] {
    std::set<HWND> seen;
    while (!watcher_->stop) {
      for (HWND box : VisibleWindowsOfThisProcess(&IsMessageBox)) {
        if (seen.count(box) != 0) continue;
        HWND textControl = GetDlgItem(box, kMessageTextId);
        Record(textControl != nullptr ? WindowText(textControl) : WindowText(box));
        seen.insert(box);
      }
      for (auto it = seen.begin(); it != seen.end();) it = IsWindow(*it) ? std::next(it) : seen.erase(it);
      Sleep(20);
    }
  });
}

MessageBoxCapture::~MessageBoxCapture() {
  if (g_answering == this) g_answering = watcher_->answeredBefore;
  for (const auto& [slot, previous] : watcher_->replaced) ReplaceImport(slot, previous);
  watcher_->stop = true;
  if (watcher_->thread.joinable()) watcher_->thread.join();
}
