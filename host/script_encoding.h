// How a script file's bytes are read, from the mark it starts with. Windows editors save a script as "UTF-8"
// with the mark EF BB BF, as "Unicode" (UTF-16, FF FE or FE FF), or as "ANSI", the code page's bytes, without
// a mark.
#pragma once

#include <string>

enum class ScriptEncoding {
  CodePage,  // no mark: the bytes are the code page's, as the plug-in's texts are, and reach it as they are
  Utf8,      // a UTF-8 or UTF-16 mark: the text is Unicode; file names keep every letter, texts are converted
};

struct ScriptSource {
  ScriptEncoding encoding = ScriptEncoding::CodePage;
  std::string text;  // without the mark: the bytes as read, or UTF-8 (a UTF-16 file's text converted)
};

// The script's text. Throws HostError "cannot read the script FILE: ..." naming the encoding for a UTF-16
// file cut in the middle of a character, and for UTF-32, which editors offer but quillet-host does not read.
ScriptSource DecodeScript(std::string bytes, const std::string& fileName);
