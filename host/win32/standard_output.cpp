#include "host/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

namespace {

// Writes through the C runtime's standard output stream (buffered there), ending lines the Windows way.
class CrLfLineEnds : public std::streambuf {
 public:
  explicit CrLfLineEnds(std::FILE* file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return Write(&ch, 1) ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return Write(text, static_cast<std::size_t>(count)) ? count : 0;
  }

  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  bool Write(const char* text, std::size_t count) {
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
  bool afterCr_ = false;
};

}  // namespace

void PrepareStandardOutput() {
  // Anything already buffered goes out in text mode, before the switch. Called as the program starts, with
  // nothing written yet: a failure here would have nothing to lose and nobody to tell.
  (void)std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  // Never destroyed: the runtime flushes std::cout after every static object is gone, and it must find its
  // buffer still there.
  static CrLfLineEnds* const lineEnds = new CrLfLineEnds(stdout);
  std::cout.rdbuf(lineEnds);
}
