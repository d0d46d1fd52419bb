// Action scripts for quillet-host: one action per line, the way a publication runs its actions.
//
//   # a comment
//   set NAME VALUE            put VALUE into the variable NAME
//   load NAME PATH            put the bytes of the file PATH into NAME
//   print ARG...              print the arguments, separated by blanks
//   ACTION ARG...             run a registered action (jx_parse ...) with these parameters
//
// A # at the start of a word, outside quotes, starts a comment that runs to the end of the line (a#b and
// '#' are text). Arguments are separated by blanks. 'single quotes' keep everything as written; "double quotes" take
// \" \\ \n \t escapes. Outside single quotes, [NAME] stands for the value of the variable NAME.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// One piece of an argument: literal text, or a variable reference to substitute when the line runs.
struct ArgumentPiece {
  bool isVariable = false;
  std::string text;  // the literal text, or the variable's name
};

using Argument = std::vector<ArgumentPiece>;

struct ScriptLine {
  int number = 0;
  std::string command;
  std::vector<Argument> arguments;
};

// A line that cannot be read; the message names the file, the line and the reason.
// "FILE:LINE: ", the start of every message about a line of a script.
std::string ScriptPlace(const std::string& file, int line);

class ScriptError : public std::runtime_error {
 public:
  ScriptError(const std::string& file, int line, const std::string& reason);
};

// Lines end at LF, CR LF or a lone CR. Blank lines and comments are dropped. `text` is the script without its
// byte-order mark (DecodeScript). Throws ScriptError on the first malformed line.
std::vector<ScriptLine> ParseActionScript(const std::string& text, const std::string& fileName);

// The one rule for the names that [NAME], set, load and --arg take, in the words the messages and the help use.
inline constexpr const char* kVariableNameRule =
    "a name starts with an ASCII letter or _ and goes on with letters, digits, _ and dots";
bool IsVariableName(const std::string& name);
// "'NAME' is not a variable name (the rule)", for the messages that refuse one.
std::string NotAVariableName(const std::string& name);
