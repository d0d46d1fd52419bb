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
#include "host/one_line_text.h"
#include "host/plugin_host.h"
#include "host/plugin_version.h"
#include "host/printed_output.h"
#include "host/script_runner.h"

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

std::string PluginPathOf(const HostOptions& options) {
  if (!options.pluginPath.empty()) return options.pluginPath;
  return (ExecutablePath().parent_path() / "Quillet.nbp").string();
}

// Both versions are known before anything is printed, so a failure leaves no half line on standard output.
int ShowVersions(const HostOptions& options) {
  const std::string pluginPath = PluginPathOf(options);
  const std::string pluginVersion = PluginVersion(pluginPath);
  std::cout << "quillet-host " << QUILLET_VERSION << "\n"
            << "Quillet.nbp " << pluginVersion << " (" << pluginPath << ")\n";
  FlushPrinted(std::cout);
  return kExitDone;
}

void ListVariables(const PluginHost& host) {
  std::cout << "Variables:\n";
  for (const auto& [name, value] : host.Variables()) {
    std::cout << "  " << EscapedOnOneLine(name) << " = " << ShortenedOnOneLine(value) << "\n";
  }
}

int RunScript(const HostOptions& options) {
  const bool fromInput = options.scriptPath == "-";
  const std::string scriptName = fromInput ? "<stdin>" : options.scriptPath;
  const std::string scriptText = fromInput ? ReadStandardInput() : ReadFileBytes(options.scriptPath, "the script");
  const std::filesystem::path folder = fromInput ? std::filesystem::path() : std::filesystem::path(options.scriptPath).parent_path();
  const std::vector<ScriptLine> lines = ParseActionScript(scriptText, scriptName);

  PluginHost host(PluginPathOf(options), options.plainLoad ? LoadStyle::Plain : LoadStyle::BesideItsImports);
  const PlugInIntroduction intro = host.Init();
  host.Register();
  // Every box is recorded, so that it can be reported and counted for --strict; only an unattended run answers them.
  host.CaptureMessageBoxes(options.unattended ? MessageBoxReply::Answer : MessageBoxReply::LeaveToPerson);
  ScriptRunner runner(host, std::cout, std::cerr, scriptName, folder);
  // A bad line is found before the banner, so that a run that cannot start prints nothing on standard output.
  runner.Check(lines);

  if (!options.quiet) ShowPlugIn(intro, host);
  for (const auto& [name, value] : options.variables) host.SetVariable(name, value);
  if (!options.quiet) std::cout << "Running " << scriptName << "\n";
  runner.Run(lines);
  if (!options.quiet) ListVariables(host);
  FlushPrinted(std::cout);
  const bool authorWasTold = runner.MessageBoxCount() > 0 || runner.WarningCount() > 0;
  return options.strict && authorWasTold ? kExitStrict : kExitDone;
}

int Fail(const std::string& message, int status) {
  std::cout.flush();
  std::cerr << "quillet-host: " << message << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  try {
    options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    return Fail(std::string(error.what()) + " (quillet-host --help lists the options)", kExitBadScript);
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
