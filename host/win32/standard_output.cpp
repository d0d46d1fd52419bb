#include "host/standard_output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/ansi_codepage.h"
#include "unicode/utf8.h"

namespace {

// One of the standard streams. To a console window it writes wide characters (WriteConsoleW): the console's own
// code page (often the OEM one, 850 or 866) cannot mislabel them, and message text keeps letters that the ANSI
// code page lacks. Redirected, it writes through the C runtime's stream (buffered there) the code page's bytes,
// ending lines the Windows way.
class StandardStream : public std::streambuf {
 public:
  StandardStream(std::FILE* file, DWORD handleId) : file_(file) {
    HANDLE handle = GetStdHandle(handleId);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE) {
      console_ = handle;
    }
  }

  bool WriteMessage(std::string_view utf8) {
    const std::u16string wide = unicode::Utf8ToUtf16(utf8);
    if (console_ != nullptr) return FlushPendingByte() && WriteWide(wide);
    const std::string bytes = platform::NarrowAnsi(wide);
    return WriteBytes(bytes.data(), bytes.size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return WriteCodePage(&ch, 1) ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return WriteCodePage(text, static_cast<std::size_t>(count)) ? count : 0;
  }

  int sync() override {
    if (console_ != nullptr) return 0;
    return std::fflush(file_) == 0 ? 0 : -1;
  }

 private:
  bool WriteCodePage(const char* text, std::size_t count) {
    if (console_ == nullptr) return WriteBytes(text, count);
    // A character of a double-byte code page may come in two writes: its lead byte waits for the rest.
    std::string bytes = pendingLead_;
    pendingLead_.clear();
    bytes.append(text, count);
    std::size_t i = 0;
    while (i < bytes.size()) i += IsDBCSLeadByte(static_cast<BYTE>(bytes[i])) != FALSE ? 2 : 1;
    if (i > bytes.size()) {
      pendingLead_ = bytes.back();
      bytes.pop_back();
    }
    return WriteWide(platform::WidenAnsi(bytes));
  }

  // A lead byte with nothing after it before a message: it stands alone.
  bool FlushPendingByte() {
    if (pendingLead_.empty()) return true;
    const std::u16string wide = platform::WidenAnsi(pendingLead_);
    pendingLead_.clear();
    return WriteWide(wide);
  }

  bool WriteWide(std::u16string_view wide) {
    constexpr std::size_t kChunk = 8192;  // older consoles refuse very long writes
    while (!wide.empty()) {
      const DWORD count = static_cast<DWORD>(std::min(wide.size(), kChunk));
      DWORD written = 0;
      if (WriteConsoleW(console_, wide.data(), count, &written, nullptr) == FALSE || written == 0) return false;
      wide.remove_prefix(written);
    }
    return true;
  }

  bool WriteBytes(const char* text, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (text[i] == '\n' && !afterCr_) {
        if (!Put(text + start, i - start) || !Put("\r", 1)) return false;
        start = i;  // the LF itself goes out with the next run
      }
      afterCr_ = text[i] == '\r';
    }
    return Put(text + start, count - start);
  }

  bool Put(const char* bytes, std::size_t count) { return std::fwrite(bytes, 1, count, file_) == count; }

  std::FILE* file_;
  HANDLE console_ = nullptr;
  bool afterCr_ = false;
  std::string pendingLead_;
};

void Prepare(std::ostream& stream, std::FILE* file, DWORD handleId) {
  // Anything already buffered goes out in text mode, before the switch. Called as the program starts, with
  // nothing written yet: a failure here would have nothing to lose and nobody to tell.
  (void)std::fflush(file);
  _setmode(_fileno(file), _O_BINARY);
  // Never destroyed: the runtime flushes the standard streams after every static object is gone, and they must
  // find their buffers still there.
  stream.rdbuf(new StandardStream(file, handleId));
}

}  // namespace

void PrepareStandardOutput() {
  Prepare(std::cout, stdout, STD_OUTPUT_HANDLE);
  Prepare(std::cerr, stderr, STD_ERROR_HANDLE);
}

std::ostream& operator<<(std::ostream& out, MessageText message) {
  if (auto* standard = dynamic_cast<StandardStream*>(out.rdbuf())) {
    if (!standard->WriteMessage(message.text)) out.setstate(std::ios::badbit);
    return out;
  }
  const std::string bytes = platform::NarrowAnsi(unicode::Utf8ToUtf16(message.text));
  return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MessageTextOf(std::string_view hostText) { return unicode::Utf16ToUtf8(platform::WidenAnsi(hostText)); }

std::string MessageTextOf(std::u16string_view text) { return unicode::Utf16ToUtf8(text); }
