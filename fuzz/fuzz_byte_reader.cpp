// The reader over the host's bytes against the reader over their widened text: under each code page whose
// bytes stand for their widened units (the Linux build's 1252 and 1251), ReadAnsiText of any bytes gives
// exactly the tree that ParseText gives for the same bytes widened, or null where it gives null. So it does
// under 65001, where widening is UTF-8 decoding: a UTF-8 text read from its bytes gives what its decoded text
// gives, and any other is read widened.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "json/uQjJSON.h"
#include "platform/ansi_codepage.h"
#include "tests/support/tree_difference.h"

namespace {

[[noreturn]] void Fail(const std::string& what, int codePage) {
  std::fprintf(stderr, "fuzz_byte_reader: under code page %d: %s\n", codePage, what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const int codePage : {1252, 1251, 65001}) {
    if (!platform::SelectAnsiCodePageForTesting(codePage)) Fail("the code page cannot be selected", codePage);
    if (platform::AnsiBytesRoundTrip() != (codePage != 65001)) Fail("not the page expected", codePage);
    const auto widened = TqjJSON::ParseText(platform::WidenAnsi(bytes));
    std::unique_ptr<TqjJSONbase> direct;
    try {
      direct = TqjJSON::ReadAnsiText(bytes);
    } catch (const std::bad_alloc&) {
      Fail("memory ran out", codePage);
    }
    const std::string difference = test_support::TreeDifference(widened.get(), direct.get());
    if (!difference.empty()) Fail(difference, codePage);
  }
  return 0;
}
