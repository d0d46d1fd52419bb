/*
 * Flushes printed output and turns a failed stream into HostError, quoting errno's reason when the
 * flush set one.
 */
#include "host/printed_output.h"

#include <cerrno>
#include <system_error>

#include "host/host_error.h"

void FlushPrinted(std::ostream& out) {
  if (out) {
    errno = 0;
    out.flush();
    if (out) return;
  }
  const int error = errno;
  throw HostError("cannot write to standard output: " +
                  (error != 0 ? std::generic_category().message(error) : std::string("a write error")));
}
