#include "host/message_box_capture.h"

#include "host/host_error.h"
#include "platform/message_box.h"
#include "platform/shared_library.h"
#include "unicode/utf8.h"

namespace {

using SetHandlerFn = void (*)(platform::MessageBoxHandler, void*);

void OnMessageBox(void* context, const char16_t* text, std::size_t length) {
  static_cast<MessageBoxCapture*>(context)->Record(unicode::Utf16ToUtf8(std::u16string_view(text, length)));
}

SetHandlerFn HookOf(const platform::TSharedLibrary& plugin) {
  auto hook = reinterpret_cast<SetHandlerFn>(plugin.Symbol("quillet_test_set_message_box_handler"));
  if (hook == nullptr) throw HostError("the plug-in offers no way to capture its message boxes");
  return hook;
}

}  // namespace

struct MessageBoxCapture::PlatformState {};

MessageBoxCapture::MessageBoxCapture(const platform::TSharedLibrary& plugin, MessageBoxReply) : plugin_(plugin) {
  HookOf(plugin_)(&OnMessageBox, this);
}

MessageBoxCapture::~MessageBoxCapture() { HookOf(plugin_)(nullptr, nullptr); }
