// quillet-host's standard output is its result (a report redirected to a file, say): losing it must not pass
// as success.
#pragma once

#include <ostream>

// Flushes what was printed to out and throws HostError("cannot write to standard output: REASON") when the
// stream could not write it (a full disk, a closed file). A closed pipe on Linux ends the program quietly
// before this is reached, as it ends other tools.
void FlushPrinted(std::ostream& out);
