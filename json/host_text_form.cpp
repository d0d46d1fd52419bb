/*
 * Chooses bytes when the code page round-trips or the text is valid UTF-8, else widening.
 */
#include "json/host_text_form.h"

#include "platform/ansi_codepage.h"
#include "unicode/utf8.h"

THostTextForm HostTextForm(std::string_view ansi) {
  if (platform::AnsiBytesRoundTrip() || unicode::IsWellFormedUtf8(ansi)) return THostTextForm::Bytes;
  return THostTextForm::Widened;
}
