#include "platform/message_box.h"

#include <cstdio>
#include <string>

#include "unicode/utf8.h"

namespace platform {
namespace {

MessageBoxHandler g_handler = nullptr;
void* g_context = nullptr;

}  // namespace

void ShowMessageBox(std::u16string_view text) {
  if (g_handler != nullptr) {
    g_handler(g_context, text.data(), text.size());
    return;
  }
  const std::string line = unicode::Utf16ToUtf8(text);
  // Standard error is the only place a box has here: one that cannot be written there is lost either way.
  static_cast<void>(std::fprintf(stderr, "[message box] %s\n", line.c_str()));
}

void SetMessageBoxHandler(MessageBoxHandler handler, void* context) {
  g_handler = handler;
  g_context = context;
}

}  // namespace platform
