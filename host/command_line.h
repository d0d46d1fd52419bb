// quillet-host's command line: what a person asked for, read the way tools like git and jq read theirs.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The exit statuses quillet-host documents in its help.
enum ExitStatus : int {
  kExitDone = 0,
  kExitCannotRun = 1,   // the plug-in, the script or a loaded file could not be read, or standard output written
  kExitBadScript = 2,   // a bad command line or a bad script line
  kExitStrict = 3,      // --strict, and the plug-in showed a message box or a variable was not set
};

struct HostOptions {
  std::string pluginPath;  // empty: Quillet.nbp beside the host's own executable
  std::string scriptPath;  // "-" reads the script from standard input
  std::vector<std::pair<std::string, std::string>> variables;  // --arg NAME VALUE, in the order given
  bool plainLoad = false;  // a plain LoadLibrary, as many hosts load plug-ins (Linux loads alike either way)
  bool quiet = false;
  bool unattended = false;
  bool strict = false;
  bool help = false;
  bool version = false;
};

// A command line that cannot be followed; the message names the option or the word at fault.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name. --help and --version need no script. Throws UsageError.
HostOptions ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints: the usage line, every option and the exit statuses.
std::string HelpText();
