#include "engine/byte_forms.h"

#include "platform/ansi_codepage.h"
#include "unicode/utf8_codec.h"

TByteForms ByteFormsOf(const platform::SingleByteUnits& units) {
  TByteForms forms{};
  for (std::size_t b = 0; b < units.size(); ++b) {
    char utf8[4];
    const std::size_t length = unicode::utf8::EncodeCodePoint(units[b], utf8);
    forms[b].length = static_cast<std::uint8_t>(length);
    for (std::size_t k = 0; k < length; ++k) forms[b].utf8[k] = static_cast<std::uint8_t>(utf8[k]);
  }
  return forms;
}

const TByteForms* AnsiByteForms() {
  // Made again only when the code page's table changes (Linux tests switch pages); the host's thread alone
  // runs actions.
  static const platform::SingleByteUnits* formsOf = nullptr;
  static TByteForms forms;
  const platform::SingleByteUnits* units = platform::SingleByteAnsiUnits();
  if (units == nullptr) return nullptr;
  if (units != formsOf) {
    forms = ByteFormsOf(*units);
    formsOf = units;
  }
  return &forms;
}
