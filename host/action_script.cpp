/*
 * Turns an action script into lines, each a command name followed by its arguments. SplitLines
 * breaks the text at any line end, LineReader splits each line into words at blanks, and
 * ParseActionScript insists that the first word be a plain name. A word is a list of pieces,
 * literal text or a [NAME] reference, and neighbouring literal text always merges into one piece.
 * Errors throw ScriptError, whose message puts "file:line: " before the reason.
 */
#include "host/action_script.h"

#include <algorithm>
#include <string_view>

std::string ScriptPlace(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

ScriptError::ScriptError(const std::string& file, int line, const std::string& reason)
    : std::runtime_error(ScriptPlace(file, line) + reason) {}

namespace {

// ASCII only, whatever the locale: a name must mean the same on every machine, and the bytes of a UTF-8 letter
// are not letters on their own.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '_'; }
// Digits and dots may follow the first character, which must be a letter or '_'.
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits at LF, CR LF and a lone CR alike: editors of the classic Mac OS (and some that still offer it) end lines
// with CR alone, and a CR has no other meaning in a script line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty text gives no lines, and a final line end adds no empty line: "a\n\nb" gives "a", "",
  // "b".
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // Near the end of the text, compare sees fewer than two characters, which never equal "\r\n",
    // so the step is 1.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

class LineReader {
 public:
  LineReader(const std::string& line, const std::string& file, int number) : line_(line), file_(file), number_(number) {}

  std::vector<Argument> Words() {
    std::vector<Argument> words;
    while (true) {
      while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
      // A '#' only starts a comment where a word would start: "a#b" keeps the '#' inside its word.
      if (pos_ >= line_.size() || line_[pos_] == '#') return words;
      words.push_back(Word());
    }
  }

 private:
  Argument Word() {
    Argument word;
    // Quoted and bare parts glue together until a blank outside quotes: ab'c d'e is one word, "abc
    // de".
    while (pos_ < line_.size() && !IsBlank(line_[pos_])) {
      const char c = line_[pos_];
      // Everything up to the next ' is literal, [NAME] and backslashes included. '' adds an empty
      // piece, so it still makes a word.
      if (c == '\'') {
        const std::size_t end = line_.find('\'', pos_ + 1);
        if (end == std::string::npos) Fail("the quote ' that starts at column " + Column() + " is not closed");
        AppendLiteral(word, line_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = end + 1;
      } else if (c == '"') {
        DoubleQuoted(word);
      } else if (!TryVariable(word)) {
        AppendLiteral(word, std::string(1, c));
        ++pos_;
      }
    }
    return word;
  }

  void DoubleQuoted(Argument& word) {
    // Taken before the opening quote is skipped, so an error names that quote's column.
    const std::string start = Column();
    ++pos_;
    while (true) {
      if (pos_ >= line_.size()) Fail("the quote \" that starts at column " + start + " is not closed");
      const char c = line_[pos_];
      if (c == '"') {
        ++pos_;
        return;
      }
      if (c == '\\') {
        if (pos_ + 1 >= line_.size()) Fail("a backslash ends the line inside a quoted text");
        const char escaped = line_[pos_ + 1];
        // Only these four escapes are known; any other ends the script with an error.
        switch (escaped) {
          case '"': AppendLiteral(word, "\""); break;
          case '\\': AppendLiteral(word, "\\"); break;
          case 'n': AppendLiteral(word, "\n"); break;
          case 't': AppendLiteral(word, "\t"); break;
          default: Fail(std::string("unknown escape \\") + escaped + " (known: \\\" \\\\ \\n \\t)");
        }
        pos_ += 2;
      } else if (!TryVariable(word)) {
        AppendLiteral(word, std::string(1, c));
        ++pos_;
      }
    }
  }

  // [NAME] with a well-formed name is a reference; any other '[' is just text (JSON is full of them).
  bool TryVariable(Argument& word) {
    // Needs a name start right after '[' and a ']' right after the name: "[a.b]" is a reference to
    // a.b, while "[1]", "[a b]" and "[a" stay text.
    if (line_[pos_] != '[' || pos_ + 1 >= line_.size() || !IsNameStart(line_[pos_ + 1])) return false;
    std::size_t end = pos_ + 1;
    while (end < line_.size() && IsNameChar(line_[end])) ++end;
    if (end >= line_.size() || line_[end] != ']') return false;
    word.push_back({true, line_.substr(pos_ + 1, end - pos_ - 1)});
    pos_ = end + 1;
    return true;
  }

  static void AppendLiteral(Argument& word, const std::string& text) {
    // A new literal piece starts only at the start of the word or after a reference.
    if (!word.empty() && !word.back().isVariable) {
      word.back().text += text;
    } else {
      word.push_back({false, text});
    }
  }

  // Columns count from 1.
  std::string Column() const { return std::to_string(pos_ + 1); }
  [[noreturn]] void Fail(const std::string& reason) const { throw ScriptError(file_, number_, reason); }

  // Only references are held, so a reader must not outlive the line and the file name it was
  // given.
  const std::string& line_;
  const std::string& file_;
  int number_;
  std::size_t pos_ = 0;
};

}  // namespace

bool IsVariableName(const std::string& name) {
  // The whole name is checked: "a.b1" passes, "1a" and "" do not.
  return !name.empty() && IsNameStart(name.front()) && std::all_of(name.begin(), name.end(), IsNameChar);
}

std::string NotAVariableName(const std::string& name) {
  return "'" + name + "' is not a variable name (" + kVariableNameRule + ")";
}

std::vector<ScriptLine> ParseActionScript(const std::string& text, const std::string& fileName) {
  std::vector<ScriptLine> lines;
  int number = 0;
  for (const std::string& line : SplitLines(text)) {
    // Blank and comment lines are counted as well, so error numbers follow the file's lines, with
    // CR LF counted once.
    ++number;
    std::vector<Argument> words = LineReader(line, fileName, number).Words();
    if (words.empty()) continue;
    const Argument& head = words.front();
    // The head's quoting makes no difference, since literal pieces merge ('run' passes), but a
    // reference or a reference mixed with text fails.
    if (head.size() != 1 || head.front().isVariable || !IsVariableName(head.front().text)) {
      throw ScriptError(fileName, number, "a line must start with a command or an action name");
    }
    ScriptLine parsed;
    parsed.number = number;
    parsed.command = head.front().text;
    parsed.arguments.assign(words.begin() + 1, words.end());
    lines.push_back(std::move(parsed));
  }
  return lines;
}
