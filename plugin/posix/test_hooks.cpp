// Linux only: how a test that drives the plug-in through the host steers what Windows would take from the
// desktop (message boxes, the user's decimal separator, the ANSI code page). Windows has the real things,
// which tests find and operate instead, so it exports none of this.
#include <cstddef>

#include "platform/ansi_codepage.h"
#include "platform/decimal_separator.h"
#include "platform/message_box.h"
#include "plugin/kept_parse.h"
#include "plugin/kept_state.h"

extern "C" __attribute__((visibility("default"))) void quillet_test_set_message_box_handler(
    platform::MessageBoxHandler handler, void* context) {
  platform::SetMessageBoxHandler(handler, context);
}

extern "C" __attribute__((visibility("default"))) void quillet_test_set_decimal_separator(char16_t separator) {
  platform::SetDecimalSeparatorForTesting(separator);
}

// Code page 1252 (the default), 1251 or 65001 (UTF-8) for the host texts; false, and no change, for any other.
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
extern "C" __attribute__((visibility("default"))) bool quillet_test_parse_is_kept() { return Kept().parse.Holds(); }

// Whether jx_parsobj holds a document for the next one.
extern "C" __attribute__((visibility("default"))) bool quillet_test_document_is_kept() { return Kept().document.Holds(); }

// The bound on what the plug-in keeps between actions: a lower one for tests on small texts; 0 restores the
// product's.
extern "C" __attribute__((visibility("default"))) void quillet_test_set_kept_bytes_bound(std::size_t bytes) {
  Kept().Budget().SetBoundForTesting(bytes);
}

extern "C" __attribute__((visibility("default"))) std::size_t quillet_test_kept_bytes_bound() {
  return Kept().Budget().Bound();
}

// What the plug-in counts as held between actions, against the bound.
extern "C" __attribute__((visibility("default"))) std::size_t quillet_test_kept_bytes_held() {
  return Kept().Budget().HeldBytes();
}

// Of those, what is not memory kept only for reuse.
extern "C" __attribute__((visibility("default"))) std::size_t quillet_test_kept_bytes_in_use() {
  return Kept().Budget().InUseBytes();
}

// Gives back the memory kept only for reuse (as the bound does when it needs room).
extern "C" __attribute__((visibility("default"))) void quillet_test_release_spare_memory() {
  Kept().Budget().ReleaseSpare();
}

// Whether both actions hold one copy of the same text.
extern "C" __attribute__((visibility("default"))) bool quillet_test_kept_text_is_shared() {
  return Kept().parse.Text().Shares(Kept().document.Text());
}
