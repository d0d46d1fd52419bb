/*
 * Turns the words after the program's name into HostOptions and builds the --help text, both from
 * the one table of options. ArgumentReader walks the words once, front to back, with a cursor that
 * Option and Value both advance when an option takes its values. Every failure is a UsageError
 * thrown at the first word at fault. HelpText reads the same table, so the options appear in the
 * help in table order.
 */
#include "host/command_line.h"

#include "host/action_script.h"

#include <algorithm>

namespace {

// One option the host knows. Kept as a table so that the parser and the help text cannot drift apart.
struct OptionSpec {
  const char* name;
  const char* shortName;
  const char* valueNames;  // "" for a switch; the help shows them after the name
  const char* help;
};

// Option treats every option with value names other than --plugin as --arg, so a new option that
// takes values needs its own branch there.
constexpr OptionSpec kOptions[] = {
    {"--plugin", nullptr, "PATH", "load this plug-in (default: Quillet.nbp beside quillet-host's own file)"},
    {"--arg", nullptr, "NAME VALUE", "set the variable NAME to VALUE before the script runs (repeatable)"},
    {"--plain-load", nullptr, "", "load the plug-in with a plain load call, as many hosts do (not beside its imports)"},
    {"--quiet", nullptr, "", "print only what the script prints: no plug-in banner, no variable listing"},
    {"--unattended", nullptr, "", "answer the plug-in's message boxes at once, with no window (no display needed),\n"
                                  "                          and its dialogs (edit lines) at once with OK"},
    {"--strict", nullptr, "", "exit with status 3 if the plug-in showed a message box or the script had a warning"},
    {"--help", "-h", "", "show this help and exit"},
    {"--version", nullptr, "", "show the versions of quillet-host and of the plug-in and exit"},
};

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& option : kOptions) {
    // The short name is compared only where one exists; a word matching neither name gives null.
    if (name == option.name || (option.shortName != nullptr && name == option.shortName)) return &option;
  }
  return nullptr;
}

class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  HostOptions Read() {
    bool optionsEnded = false;
    while (next_ < arguments_.size()) {
      const std::string& word = arguments_[next_++];
      // Only the first -- ends the options; after it every word, even -x or another --, is taken
      // as the script.
      if (!optionsEnded && word == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
        Option(word);
      } else {
        Script(word);
      }
    }
    // --help and --version are the only ways to get by without a script.
    if (options_.scriptPath.empty() && !options_.help && !options_.version) {
      throw UsageError("no script given (a file, or - for standard input)");
    }
    return options_;
  }

 private:
  void Option(const std::string& word) {
    const std::size_t equals = word.find('=');
    // The = form is only for long options: "--plugin=a=b" splits at the first =, giving the name
    // --plugin and the value a=b, while "-h=x" is looked up whole and is unknown.
    const bool attached = word.compare(0, 2, "--") == 0 && equals != std::string::npos;
    const std::string name = attached ? word.substr(0, equals) : word;
    const OptionSpec* option = FindOption(name);
    if (option == nullptr) throw UsageError("unknown option " + name);
    const std::string optionName = option->name;
    // An empty value-name text marks a switch.
    if (*option->valueNames == '\0') {
      if (attached) throw UsageError("the option " + optionName + " takes no value");
      Switch(optionName);
    } else if (optionName == "--plugin") {
      // A repeated --plugin keeps the last path; "--plugin=" is refused as empty.
      options_.pluginPath = attached ? word.substr(equals + 1) : Value(optionName);
      if (options_.pluginPath.empty()) throw UsageError("the option --plugin needs PATH, not an empty text");
    } else {
      if (attached) throw UsageError("--arg takes two values: --arg NAME VALUE");
      // The name is read on its own line so that it is certainly the first of the two words,
      // whatever order the arguments of emplace_back are evaluated in.
      std::string variable = Value(optionName);
      if (!IsVariableName(variable)) throw UsageError("--arg: " + NotAVariableName(variable));
      options_.variables.emplace_back(std::move(variable), Value(optionName));
    }
  }

  // The name is always the long one from the table, so -h arrives here as --help.
  void Switch(const std::string& name) {
    if (name == "--plain-load") options_.plainLoad = true;
    if (name == "--quiet") options_.quiet = true;
    if (name == "--unattended") options_.unattended = true;
    if (name == "--strict") options_.strict = true;
    if (name == "--help") options_.help = true;
    if (name == "--version") options_.version = true;
  }

  std::string Value(const std::string& optionName) {
    if (next_ >= arguments_.size()) {
      // FindOption cannot be null here, because optionName was taken from the table.
      throw UsageError("the option " + optionName + " needs " + FindOption(optionName)->valueNames);
    }
    return arguments_[next_++];
  }

  void Script(const std::string& word) {
    // A second script word is refused even when it repeats the first.
    if (!options_.scriptPath.empty()) {
      throw UsageError("one script at a time: both " + options_.scriptPath + " and " + word + " were given");
    }
    if (word.empty()) throw UsageError("the script's name is empty");
    options_.scriptPath = word;
  }

  // A reference: the reader must not outlive the vector it was given, which ParseCommandLine keeps
  // within one expression.
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  HostOptions options_;
};

}  // namespace

HostOptions ParseCommandLine(const std::vector<std::string>& arguments) { return ArgumentReader(arguments).Read(); }

std::string HelpText() {
  std::string text =
      "usage: quillet-host [OPTION]... SCRIPT\n"
      "Loads the plug-in, shows what it registers, runs the action script SCRIPT (- reads it from standard\n"
      "input) and prints the variables the script ended with. Relative paths in the script's load lines are\n"
      "taken from the script's folder. A script saved as UTF-8 with its mark or as UTF-16 is read as Unicode\n"
      "(its texts reach the plug-in in the code page); one without a mark, as the code page's bytes.\n"
      "A line edit ACTION PARAMETER... opens the action's dialog filled with the parameters, as the application\n"
      "does when its author edits the action, and prints what the dialog gives back.\n"
      "\n"
      "Options:\n";
  for (const OptionSpec& option : kOptions) {
    std::string names = option.shortName != nullptr ? std::string(option.shortName) + ", " : "    ";
    names += option.name;
    if (*option.valueNames != '\0') names += std::string(" ") + option.valueNames;
    // Pads the names to 24 characters, with at least two blanks after them: "    --plugin PATH" is
    // 17 long and becomes 24, so with the two leading blanks every help text starts at column 26.
    names.resize(std::max<std::size_t>(names.size() + 2, 24), ' ');
    text += "  " + names + option.help + "\n";
  }
  text +=
      "\nOptions may also be written --plugin=PATH; -- ends the options.\n"
      "Variable names (--arg, set, load, [NAME]):\n  " + std::string(kVariableNameRule) + ".\n"
      "\n"
      "Output: the banner, the script's print lines and the variables (one line each) on standard output; on\n"
      "standard error the plug-in's message boxes as \"[message box] FILE:LINE: TEXT\", warnings as\n"
      "\"FILE:LINE: warning: ...\" ([NAME] of a variable that is not set is an empty text), and errors as\n"
      "\"quillet-host: ...\".\n"
      "\n"
      "Exit status:\n"
      "  0  the script ran\n"
      "  1  cannot run: the plug-in, the script or a loaded file cannot be loaded or read, or standard output\n"
      "     cannot be written\n"
      "  2  bad usage, or a bad line in the script\n"
      "  3  --strict, and the plug-in showed a message box or the script had a warning (a variable that was not\n"
      "     set, a character the code page lacks)\n";
  return text;
}
