// quillet-host's standard output as a Windows program writes text: lines end with CR LF.
#pragma once

// Windows: from now on std::cout writes to standard output in binary, making each LF that does not follow a CR
// a CR LF, so that a value that holds CR LF is printed as CR LF (the C runtime's text mode would print
// CR CR LF). Write errors still fail the stream, as FlushPrinted expects. Linux: nothing changes.
void PrepareStandardOutput();
