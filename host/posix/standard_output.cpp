#include "host/standard_output.h"

#include "platform/ansi_codepage.h"

void PrepareStandardOutput() {}

std::ostream& operator<<(std::ostream& out, MessageText message) {
  return out.write(message.text.data(), static_cast<std::streamsize>(message.text.size()));
}

std::string MessageTextOf(std::string_view hostText) { return std::string(hostText); }

// The system's texts reach us through the code page's conversion, which gives their bytes back.
std::string MessageTextOf(std::u16string_view text) { return platform::NarrowAnsi(text); }
