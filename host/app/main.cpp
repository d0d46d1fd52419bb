// quillet-host: loads a plug-in as the authoring application does, shows what it registers, runs an action
// script and prints the variables the script ended with.
//
//   quillet-host [--plugin PATH] [--plain-load] [--quiet] [--unattended] SCRIPT
//
// --plain-load: load the plug-in with a plain LoadLibrary, as many hosts do (Windows; Linux loads alike).
// --unattended: nobody is at the screen; the plug-in's message boxes are answered at once and printed.
//
// Exit status: 0 done, 1 the plug-in could not be loaded, 2 the script has a bad line or could not run.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "host/host_error.h"
#include "host/plugin_host.h"
#include "host/script_runner.h"

namespace {

std::string DefaultPluginPath(const char* argv0) {
  return (std::filesystem::path(argv0).parent_path() / "Quillet.nbp").string();
}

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

int Usage() {
  std::cerr << "usage: quillet-host [--plugin PATH] [--plain-load] [--quiet] [--unattended] SCRIPT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pluginPath = DefaultPluginPath(argv[0]);
  std::string scriptPath;
  bool quiet = false;
  bool unattended = false;
  LoadStyle loadStyle = LoadStyle::BesideItsImports;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--plugin" && i + 1 < argc) {
      pluginPath = argv[++i];
    } else if (arg == "--plain-load") {
      loadStyle = LoadStyle::Plain;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--unattended") {
      unattended = true;
    } else if (!arg.empty() && arg[0] != '-' && scriptPath.empty()) {
      scriptPath = arg;
    } else {
      return Usage();
    }
  }
  if (scriptPath.empty()) return Usage();

  std::ifstream scriptFile(scriptPath, std::ios::binary);
  if (!scriptFile) {
    std::cerr << "quillet-host: cannot read the script " << scriptPath << "\n";
    return 2;
  }
  const std::string scriptText((std::istreambuf_iterator<char>(scriptFile)), std::istreambuf_iterator<char>());

  try {
    PluginHost host(pluginPath, loadStyle);
    const PlugInIntroduction intro = host.Init();
    host.Register();
    if (unattended) host.CaptureMessageBoxes();
    if (!quiet) ShowPlugIn(intro, host);
    try {
      const std::vector<ScriptLine> lines = ParseActionScript(scriptText, scriptPath);
      if (!quiet) std::cout << "Running " << scriptPath << "\n";
      ScriptRunner runner(host, std::cout, scriptPath);
      if (unattended) {
        runner.OnEachLine([&host] {
          for (const std::string& message : host.TakeMessages()) std::cout << "[message box] " << message << "\n";
        });
      }
      runner.Run(lines);
    } catch (const ScriptError& error) {
      std::cerr << error.what() << "\n";
      return 2;
    }
    if (!quiet) {
      std::cout << "Variables:\n";
      for (const auto& [name, value] : host.Variables()) std::cout << "  " << name << " = " << value << "\n";
    }
  } catch (const HostError& error) {
    std::cerr << "quillet-host: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
