#include "host/action_script.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <sstream>

ScriptError::ScriptError(const std::string& file, int line, const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason) {}

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

class LineReader {
 public:
  LineReader(const std::string& line, const std::string& file, int number) : line_(line), file_(file), number_(number) {}

  std::vector<Argument> Words() {
    std::vector<Argument> words;
    while (true) {
      while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
      if (pos_ >= line_.size() || line_[pos_] == '#') return words;
      words.push_back(Word());
    }
  }

 private:
  Argument Word() {
    Argument word;
    while (pos_ < line_.size() && !IsBlank(line_[pos_])) {
      const char c = line_[pos_];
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
    if (line_[pos_] != '[' || pos_ + 1 >= line_.size() || !IsNameStart(line_[pos_ + 1])) return false;
    std::size_t end = pos_ + 1;
    while (end < line_.size() && IsNameChar(line_[end])) ++end;
    if (end >= line_.size() || line_[end] != ']') return false;
    word.push_back({true, line_.substr(pos_ + 1, end - pos_ - 1)});
    pos_ = end + 1;
    return true;
  }

  static void AppendLiteral(Argument& word, const std::string& text) {
    if (!word.empty() && !word.back().isVariable) {
      word.back().text += text;
    } else {
      word.push_back({false, text});
    }
  }

  std::string Column() const { return std::to_string(pos_ + 1); }
  [[noreturn]] void Fail(const std::string& reason) const { throw ScriptError(file_, number_, reason); }

  const std::string& line_;
  const std::string& file_;
  int number_;
  std::size_t pos_ = 0;
};

}  // namespace

bool IsVariableName(const std::string& name) {
  return !name.empty() && IsNameStart(name.front()) && std::all_of(name.begin(), name.end(), IsNameChar);
}

std::vector<ScriptLine> ParseActionScript(const std::string& text, const std::string& fileName) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const bool marked = std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark;
  std::vector<ScriptLine> lines;
  std::istringstream input(marked ? text.substr(kByteOrderMark.size()) : text);
  std::string line;
  int number = 0;
  while (std::getline(input, line)) {
    ++number;
    std::vector<Argument> words = LineReader(line, fileName, number).Words();
    if (words.empty()) continue;
    const Argument& head = words.front();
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
