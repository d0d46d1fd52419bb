/*
 * On Linux, captures a plug-in's message boxes through its test hook, which holds one handler.
 * g_live, guarded by g_liveMutex, makes the newest capture of each plug-in the receiver. When a
 * capture ends, the handler goes back to the one before or is cleared.
 */
#include "host/message_box_capture.h"

#include <algorithm>
#include <vector>

#include "host/host_error.h"
#include "platform/message_box.h"
#include "platform/shared_library.h"

namespace {

using SetHandlerFn = void (*)(platform::MessageBoxHandler, void*);

// Record is noexcept, so nothing unwinds into the plug-in.
void OnMessageBox(void* context, const char16_t* text, std::size_t length) {
  static_cast<MessageBoxCapture*>(context)->Record(std::u16string_view(text, length));
}

SetHandlerFn HookOf(const platform::TSharedLibrary& plugin) {
  auto hook = reinterpret_cast<SetHandlerFn>(plugin.Symbol("quillet_test_set_message_box_handler"));
  if (hook == nullptr) throw HostError("the plug-in offers no way to capture its message boxes");
  return hook;
}

// Every capture alive with its plug-in's handle, oldest first: the plug-in has one handler, which goes to the
// newest capture of that plug-in, and back to the one before when that ends.
struct LiveCapture {
  MessageBoxCapture* capture;
  void* plugin;
};
std::mutex g_liveMutex;
std::vector<LiveCapture> g_live;

MessageBoxCapture* NewestOf(void* plugin) {
  for (auto it = g_live.rbegin(); it != g_live.rend(); ++it) {
    if (it->plugin == plugin) return it->capture;
  }
  return nullptr;
}

}  // namespace

MessageBoxCapture::MessageBoxCapture(const platform::TSharedLibrary& plugin, MessageBoxReply) : plugin_(plugin) {
  const SetHandlerFn hook = HookOf(plugin_);
  std::lock_guard<std::mutex> lock(g_liveMutex);
  // Listed and hooked under one lock, so the list and the plug-in's handler change together.
  g_live.push_back({this, plugin_.NativeHandle()});
  hook(&OnMessageBox, this);
}

MessageBoxCapture::~MessageBoxCapture() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  g_live.erase(std::remove_if(g_live.begin(), g_live.end(), [this](const LiveCapture& live) {
    return live.capture == this;
  }), g_live.end());
  // With captures A then B, ending B hands the handler back to A; ending A first leaves B as
  // receiver.
  MessageBoxCapture* const receiver = NewestOf(plugin_.NativeHandle());
  HookOf(plugin_)(receiver != nullptr ? &OnMessageBox : nullptr, receiver);
}
