// The reader over the host's bytes against the reader over their widened text: under each code page whose
// bytes stand for their widened units (the Linux build's 1252 and 1251), ReadAnsiText of any bytes gives
// exactly the tree that ParseText gives for the same bytes widened, or null where it gives null. Under 65001,
// where widening is UTF-8 decoding, a well-formed UTF-8 text is read from its bytes as under those pages, so it
// gives their tree (its decoded text may differ: an unknown escape before a character beyond U+FFFF drops one
// of its two units there, one byte here), and any other text gives what its widened text gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "json/uQjJSON.h"
#include "platform/ansi_codepage.h"
#include "unicode/utf8.h"
#include "tests/support/tree_difference.h"

namespace {

[[noreturn]] void Fail(const std::string& what, int codePage) {
  std::fprintf(stderr, "fuzz_byte_reader: under code page %d: %s\n", codePage, what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<TqjJSONbase> singleByteTree;
  for (const int codePage : {1252, 1251, 65001}) {
    if (!platform::SelectAnsiCodePageForTesting(codePage)) Fail("the code page cannot be selected", codePage);
    if (platform::AnsiBytesRoundTrip() != (codePage != 65001)) Fail("not the page expected", codePage);
    std::unique_ptr<TqjJSONbase> widened;
    if (codePage == 65001 && unicode::IsWellFormedUtf8(bytes)) {
      widened = std::move(singleByteTree);
    } else {
      widened = TqjJSON::ParseText(platform::WidenAnsi(bytes));
    }
    std::unique_ptr<TqjJSONbase> direct;
    try {
      direct = TqjJSON::ReadAnsiText(bytes);
    } catch (const std::bad_alloc&) {
      Fail("memory ran out", codePage);
    }
    const std::string difference = test_support::TreeDifference(widened.get(), direct.get());
    if (!difference.empty()) Fail(difference, codePage);
    if (codePage == 1252) singleByteTree = std::move(direct);
  }
  return 0;
}
