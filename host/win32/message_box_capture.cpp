#include "host/message_box_capture.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/win32/import_table.h"
#include "platform/shared_library.h"

// The plug-in's own calls to the system's message box functions are redirected to the host, which records
// the text where the call is made: a box cannot be missed, and an answered one costs nothing and needs no
// window or display (a build server, a service). A box left to the person is then shown by the system's
// function as before.
namespace {

// A capture alive, the module whose boxes it receives, and that module's redirection, shared by all the
// module's captures so that it ends with the last of them, whichever that is.
struct LiveCapture {
  MessageBoxCapture* capture;
  HMODULE module;
  MessageBoxReply reply;
  std::shared_ptr<ImportPatch> patch;
};

// Every capture alive, oldest first. The lock also covers each delivery, so a capture cannot end during one.
std::mutex g_liveMutex;
std::vector<LiveCapture> g_live;

HMODULE ModuleAt(const void* address) {
  HMODULE module = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module) == FALSE) return nullptr;
  return module;
}

// The calls carry no context but where they come from: the newest capture of the calling module receives the
// box (the newest of all when the module cannot be told, as a module loaded twice is the same module).
const LiveCapture* ReceiverFor(HMODULE caller) {
  for (auto it = g_live.rbegin(); it != g_live.rend(); ++it) {
    if (it->module == caller) return &*it;
  }
  return g_live.empty() ? nullptr : &g_live.back();
}

// Hands the box to its capture through `keep` (which lets nothing escape) and says how to answer it.
template <typename Keep>
MessageBoxReply Deliver(const void* caller, const Keep& keep) noexcept {
  const HMODULE module = ModuleAt(caller);
  try {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    const LiveCapture* receiver = ReceiverFor(module);
    // A call that was on its way as its capture ended: nobody records it, nobody waits for it.
    if (receiver == nullptr) return MessageBoxReply::Answer;
    keep(*receiver->capture);
    return receiver->reply;
  } catch (...) {  // a lock the system could not take: the box is neither recorded nor waited for
    return MessageBoxReply::Answer;
  }
}

std::u16string Widened(const char* text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(wide.data()), length);
  wide.pop_back();  // the terminator
  return wide;
}

int WINAPI RecordMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const MessageBoxReply reply = Deliver(__builtin_return_address(0), [text](MessageBoxCapture& capture) noexcept {
    if (text != nullptr) capture.Record(reinterpret_cast<const char16_t*>(text));
  });
  if (reply == MessageBoxReply::Answer) return IDOK;
  return MessageBoxW(owner, text, caption, type);
}

int WINAPI RecordMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const MessageBoxReply reply = Deliver(__builtin_return_address(0), [text](MessageBoxCapture& capture) noexcept {
    if (text == nullptr) return;
    try {
      capture.Record(Widened(text));
    } catch (...) {  // no memory for the wide copy
      capture.RecordUnrecorded();
    }
  });
  if (reply == MessageBoxReply::Answer) return IDOK;
  return MessageBoxA(owner, text, caption, type);
}

struct Redirect {
  const char* function;
  void* recorder;
};
const Redirect kRedirects[] = {
    {"MessageBoxW", reinterpret_cast<void*>(&RecordMessageBoxW)},
    {"MessageBoxA", reinterpret_cast<void*>(&RecordMessageBoxA)},
};

std::shared_ptr<ImportPatch> RedirectionOf(HMODULE module) {
  for (const LiveCapture& live : g_live) {
    if (live.module == module) return live.patch;
  }
  std::vector<std::pair<void**, void*>> redirects;
  for (const Redirect& redirect : kRedirects) {
    void** slot = ImportSlot(module, "user32.dll", redirect.function);
    if (slot != nullptr && *slot != redirect.recorder) redirects.emplace_back(slot, redirect.recorder);
  }
  return std::make_shared<ImportPatch>(redirects);
}

}  // namespace

MessageBoxCapture::MessageBoxCapture(const platform::TSharedLibrary& plugin, MessageBoxReply reply)
    : plugin_(plugin) {
  const auto module = static_cast<HMODULE>(plugin_.NativeHandle());
  std::lock_guard<std::mutex> lock(g_liveMutex);
  g_live.reserve(g_live.size() + 1);  // so that joining cannot fail once the calls are redirected
  std::shared_ptr<ImportPatch> patch = RedirectionOf(module);
  g_live.push_back({this, module, reply, std::move(patch)});
}

MessageBoxCapture::~MessageBoxCapture() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  const auto mine = std::find_if(g_live.begin(), g_live.end(), [this](const LiveCapture& live) {
    return live.capture == this;
  });
  // The module's redirection ends here when this was its last capture.
  if (mine != g_live.end()) g_live.erase(mine);
}
