// quillet-host's standard output and standard error, and the one encoding of every line it writes.
//
// It writes two kinds of text. The plug-in's (values, what a script prints, the plug-in's names) are bytes in the
// ANSI code page and go to a stream as they are. Its own messages (file names, errors, warnings, notes, message
// boxes) are message text, written with `out << MessageText{text}`: UTF-8 on Windows, so that a folder whose
// letters the code page lacks keeps them; on Linux the file system's and the terminal's bytes, as everything
// else. On Windows, a stream that is a console window gets both as wide characters, so that every letter shows
// whatever the console's own code page; a redirected one gets both as the code page's bytes, with CR LF line ends.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// Windows: from now on std::cout and std::cerr write as said above. Each LF that does not follow a CR becomes
// CR LF in redirected output, so that a value that holds CR LF is printed as CR LF (the C runtime's text mode
// would print CR CR LF). Write errors still fail the stream, as FlushPrinted expects. Linux: nothing changes.
void PrepareStandardOutput();

struct MessageText {
  std::string_view text;
};
// Writes message text: to a console window as wide characters, elsewhere (a redirected stream, a string stream)
// in the code page (Windows), or as it is (Linux).
std::ostream& operator<<(std::ostream& out, MessageText message);

// The plug-in's text (the code page's bytes) as message text, to quote it in a message.
std::string MessageTextOf(std::string_view hostText);
// The system's text as message text.
std::string MessageTextOf(std::u16string_view text);
