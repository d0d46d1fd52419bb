// Linux only: what the headless stand-ins of windows need from a test that drives the plug-in through the
// host. Windows has real windows, which tests find and operate instead, so it exports none of this.
#include <cstddef>

#include "platform/message_box.h"

extern "C" __attribute__((visibility("default"))) void quillet_test_set_message_box_handler(
    platform::MessageBoxHandler handler, void* context) {
  platform::SetMessageBoxHandler(handler, context);
}
