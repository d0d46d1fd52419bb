#include "host/message_box_capture.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "host/win32/import_table.h"
#include "platform/shared_library.h"
#include "unicode/utf8.h"

// The plug-in's own calls to the system's message box functions are redirected to the host, which records
// the text where the call is made: a box cannot be missed, and an answered one costs nothing and needs no
// window or display (a build server, a service). A box left to the person is then shown by the system's
// function as before.
namespace {

// The plug-in's calls carry no context, and a module loaded twice is the same module, so one capture at a
// time receives them, as the plug-in has one message box function.
MessageBoxCapture* g_capture = nullptr;
MessageBoxReply g_reply = MessageBoxReply::Answer;

using MessageBoxWFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
using MessageBoxAFn = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
MessageBoxWFn g_systemMessageBoxW = &MessageBoxW;
MessageBoxAFn g_systemMessageBoxA = &MessageBoxA;

void Record(const wchar_t* text) {
  if (g_capture != nullptr && text != nullptr) {
    g_capture->Record(unicode::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)));
  }
}

int WINAPI RecordMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  Record(text);
  if (g_reply == MessageBoxReply::Answer) return IDOK;
  return g_systemMessageBoxW(owner, text, caption, type);
}

int WINAPI RecordMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (text != nullptr) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    Record(wide.c_str());
  }
  if (g_reply == MessageBoxReply::Answer) return IDOK;
  return g_systemMessageBoxA(owner, text, caption, type);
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

// The redirection this capture made, undone when it ends.
struct MessageBoxCapture::PlatformState {
  std::vector<std::pair<void**, void*>> replaced;  // each redirected slot and the function it called before
  MessageBoxCapture* capturedBefore = nullptr;     // a capture of the same module made earlier, receiving again after
  MessageBoxReply replyBefore = MessageBoxReply::Answer;
};

MessageBoxCapture::MessageBoxCapture(const platform::TSharedLibrary& plugin, MessageBoxReply reply)
    : plugin_(plugin), platform_(new PlatformState) {
  const auto module = static_cast<HMODULE>(plugin_.NativeHandle());
  for (const Redirect& redirect : kRedirects) {
    void** slot = ImportSlot(module, "user32.dll", redirect.function);
    if (slot == nullptr || *slot == redirect.recorder) continue;
    platform_->replaced.emplace_back(slot, ReplaceImport(slot, redirect.recorder));
  }
  platform_->capturedBefore = g_capture;
  platform_->replyBefore = g_reply;
  g_capture = this;
  g_reply = reply;
}

MessageBoxCapture::~MessageBoxCapture() {
  if (g_capture == this) {
    g_capture = platform_->capturedBefore;
    g_reply = platform_->replyBefore;
  }
  for (const auto& [slot, previous] : platform_->replaced) ReplaceImport(slot, previous);
}
