// Linux only: how a test that drives the plug-in through the host steers what Windows would take from the
// desktop (message boxes, the user's decimal separator, the ANSI code page). Windows has the real things,
// which tests find and operate instead, so it exports none of this.
#include <cstddef>

#include "platform/ansi_codepage.h"
#include "platform/decimal_separator.h"
#include "platform/message_box.h"
#include "plugin/kept_parse.h"

extern "C" __attribute__((visibility("default"))) void quillet_test_set_message_box_handler(
    platform::MessageBoxHandler handler, void* context) {
  platform::SetMessageBoxHandler(handler, context);
}

extern "C" __attribute__((visibility("default"))) void quillet_test_set_decimal_separator(char16_t separator) {
  platform::SetDecimalSeparatorForTesting(separator);
}

// Code page 1252 (the default) or 1251 for the host texts; false, and no change, for any other.
extern "C" __attribute__((visibility("default"))) bool quillet_test_set_ansi_code_page(int codePage) {
  return platform::SelectAnsiCodePageForTesting(codePage);
}

// jx_parse and jx_stringfy as before (the host's text widened to UTF-16 first, every text parsed anew) or as
// now, for the tests that compare the two.
extern "C" __attribute__((visibility("default"))) void quillet_test_set_engine_text_paths(bool oneConversion,
                                                                                         bool reuse) {
  SetEngineTextPathsForTesting(oneConversion, reuse);
}

// Whether jx_parse holds a parsed text for the next one.
extern "C" __attribute__((visibility("default"))) bool quillet_test_parse_is_kept() { return KeptParse().HoldsValue(); }
