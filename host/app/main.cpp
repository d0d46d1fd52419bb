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
#include "host/plugin_host.h"
#include "host/plugin_version.h"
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

int ShowVersions(const HostOptions& options) {
  std::cout << "quillet-host " << QUILLET_VERSION << std::endl;
  const std::string pluginPath = PluginPathOf(options);
  std::cout << "Quillet.nbp " << PluginVersion(pluginPath) << " (" << pluginPath << ")\n";
  return kExitDone;
}

// The plug-in's message boxes, in the order they came, where a person or a build log looks for them.
std::size_t ReportMessageBoxes(PluginHost& host) {
  const std::vector<std::string> messages = host.TakeMessages();
  std::cout.flush();  // what the script printed before the box stays before it in a shared log
  for (const std::string& message : messages) std::cerr << "[message box] " << message << "\n";
  std::cerr.flush();
  return messages.size();
}

int RunScript(const HostOptions& options) {
  const bool fromInput = options.scriptPath == "-";
  const std::string scriptName = fromInput ? "<stdin>" : options.scriptPath;
  const std::string scriptText = fromInput ? ReadStandardInput() : ReadFileBytes(options.scriptPath, "the script");
  const std::filesystem::path folder = fromInput ? std::filesystem::path() : std::filesystem::path(options.scriptPath).parent_path();

  PluginHost host(PluginPathOf(options), options.plainLoad ? LoadStyle::Plain : LoadStyle::BesideItsImports);
  const PlugInIntroduction intro = host.Init();
  host.Register();
  // Every box is recorded, so that it can be reported and counted for --strict; only an unattended run answers them.
  host.CaptureMessageBoxes(options.unattended ? MessageBoxReply::Answer : MessageBoxReply::LeaveToPerson);
  if (!options.quiet) ShowPlugIn(intro, host);

  const std::vector<ScriptLine> lines = ParseActionScript(scriptText, scriptName);
  for (const auto& [name, value] : options.variables) host.SetVariable(name, value);
  if (!options.quiet) std::cout << "Running " << scriptName << "\n";
  ScriptRunner runner(host, std::cout, scriptName, folder);
  std::size_t messageBoxes = 0;
  runner.OnEachLine([&] { messageBoxes += ReportMessageBoxes(host); });
  try {
    runner.Run(lines);
  } catch (...) {
    ReportMessageBoxes(host);
    throw;
  }
  if (!options.quiet) {
    std::cout << "Variables:\n";
    for (const auto& [name, value] : host.Variables()) std::cout << "  " << name << " = " << value << "\n";
  }
  std::cout.flush();
  return options.strict && messageBoxes > 0 ? kExitStrict : kExitDone;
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
