// quillet-host: loads a plug-in as the authoring application does, shows what it registers, runs an action
// script and prints the variables the script ended with. `quillet-host --help` lists the options and the
// exit statuses (host/command_line.cpp).
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/executable_path.h"
#include "host/file_bytes.h"
#include "host/host_error.h"
#include "host/host_text.h"
#include "host/native_path.h"
#include "host/one_line_text.h"
#include "host/plugin_host.h"
#include "host/plugin_version.h"
#include "host/printed_output.h"
#include "host/program_arguments.h"
#include "host/script_encoding.h"
#include "host/script_runner.h"
#include "host/script_time_limit_warning.h"
#include "host/standard_output.h"

namespace {

std::string TypeName(std::uint8_t code) {
  switch (code) {
    case ParamText: return "text";
    case ParamNumber: return "number";
    case ParamVariable: return "variable";
    default: return "code " + std::to_string(code);
  }
}

void ShowPlugIn(const PlugInIntroduction& intro, const PluginHost& host) {
  std::cout << "Plug-in:     " << intro.title << "\n"
            << "Author:      " << intro.author << "\n"
            << "Description: " << intro.description << "\n"
            << "Actions:\n";
  for (const RegisteredAction& action : host.Actions()) {
    std::string parameters;
    for (std::int32_t i = 0; i < action.count && i < static_cast<std::int32_t>(action.codes.size()); ++i) {
      parameters += (i == 0 ? "" : ", ") + TypeName(action.codes[static_cast<std::size_t>(i)]);
    }
    std::cout << "  " << action.number << " " << action.name << "(" << parameters << ")  " << action.hint << "\n";
  }
  for (const RegisteredFile& file : host.Files()) std::cout << "File:        " << file.name << "\n";
}

std::filesystem::path PluginPathOf(const HostOptions& options) {
  if (!options.pluginPath.empty()) return PathFromUtf8(options.pluginPath);
  return ExecutablePath().parent_path() / "Quillet.nbp";
}

// Both versions are known before anything is printed, so a failure leaves no half line on standard output.
int ShowVersions(const HostOptions& options) {
  const std::filesystem::path pluginPath = PluginPathOf(options);
  const std::string pluginVersion = PluginVersion(pluginPath);
  std::cout << "quillet-host " << QUILLET_VERSION << "\n"
            << "Quillet.nbp " << pluginVersion << " (" << MessageText{ShownPath(pluginPath)} << ")\n";
  FlushPrinted(std::cout);
  return kExitDone;
}

void ListVariables(const PluginHost& host) {
  std::cout << "Variables:\n";
  for (const auto& [name, value] : host.Variables()) {
    std::cout << "  " << EscapedOnOneLine(name) << " = " << ShortenedOnOneLine(value) << "\n";
  }
}

// The --arg values as the plug-in is given them, with a warning when one lost characters.
std::vector<std::pair<std::string, std::string>> VariablesToSet(const HostOptions& options) {
  std::vector<std::pair<std::string, std::string>> variables;
  for (const auto& [name, value] : options.variables) {
    std::vector<char32_t> lacking;
    variables.emplace_back(name, ArgumentAsHostText(value, lacking));
    if (!lacking.empty()) {
      std::cerr << "quillet-host: warning: --arg " << name << ": " << LackingCharacters(lacking) << "\n";
    }
  }
  return variables;
}

int RunScript(const HostOptions& options) {
  // The plug-in first: a script is checked against the actions it registers, and a plug-in that cannot load is
  // what the person must fix before any line of the script can be judged.
  PluginHost host(PluginPathOf(options), options.plainLoad ? LoadStyle::Plain : LoadStyle::BesideItsImports);
  const PlugInIntroduction intro = host.Init();
  host.Register();

  const bool fromInput = options.scriptPath == "-";
  const std::filesystem::path scriptPath = fromInput ? std::filesystem::path() : PathFromUtf8(options.scriptPath);
  const std::string scriptName = fromInput ? "<stdin>" : ShownPath(scriptPath);
  const ScriptSource script =
      DecodeScript(fromInput ? ReadStandardInput() : ReadFileBytes(scriptPath, "the script"), scriptName);
  const std::vector<ScriptLine> lines = ParseActionScript(script.text, scriptName);
  // Every box is recorded, so that it can be reported and counted for --strict; only an unattended run answers them.
  host.CaptureMessageBoxes(options.unattended ? MessageBoxReply::Answer : MessageBoxReply::LeaveToPerson);
  ScriptRunner runner(host, std::cout, std::cerr, scriptName, scriptPath.parent_path(), script.encoding);
  runner.AnswerDialogs(options.unattended ? DialogAnswer::AtOnce : DialogAnswer::ByPerson);
  // A bad line is found before the banner, so that a run that cannot start prints nothing on standard output.
  runner.Check(lines);

  WarnOfScriptTimeLimitSetting(std::cerr);
  const auto variables = VariablesToSet(options);
  if (!options.quiet) ShowPlugIn(intro, host);
  for (const auto& [name, value] : variables) host.SetVariable(name, value);
  if (!options.quiet) std::cout << "Running " << MessageText{scriptName} << "\n";
  runner.Run(lines);
  if (!options.quiet) ListVariables(host);
  FlushPrinted(std::cout);
  const bool authorWasTold = runner.MessageBoxCount() > 0 || runner.WarningCount() > 0 || runner.NoteCount() > 0;
  return options.strict && authorWasTold ? kExitStrict : kExitDone;
}

int Fail(const std::string& message, int status) {
  std::cout.flush();
  std::cerr << "quillet-host: " << MessageText{message} << "\n";
  return status;
}

int Main(const std::vector<std::string>& arguments) {
  PrepareStandardOutput();
  HostOptions options;
  try {
    options = ParseCommandLine(arguments);
  } catch (const UsageError& error) {
    return Fail(error.what() + std::string(" (quillet-host --help lists the options)"), kExitBadScript);
  }
  try {
    if (options.help) {
      std::cout << HelpText();
      FlushPrinted(std::cout);
      return kExitDone;
    }
    if (options.version) return ShowVersions(options);
    return RunScript(options);
  } catch (const ScriptError& error) {
    return Fail(error.what(), kExitBadScript);
  } catch (const HostError& error) {
    return Fail(error.what(), kExitCannotRun);
  } catch (const std::exception& error) {
    return Fail(error.what(), kExitCannotRun);
  }
}

}  // namespace

#ifdef _WIN32
// Built with -municode: the arguments arrive as the system holds them, every letter of a folder's name kept.
int wmain(int argc, wchar_t** argv) { return Main(ProgramArguments(argc, argv)); }
#else
int main(int argc, char** argv) { return Main(ProgramArguments(argc, argv)); }
#endif
