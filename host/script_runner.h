// Runs a parsed action script against a loaded, registered plug-in.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/action_script.h"
#include "host/plugin_host.h"

class ScriptRunner {
 public:
  // Relative paths in load lines are taken from folder (the script's own folder, as includes are), so a
  // script finds its data files wherever it is run from; an empty folder means the current one.
  ScriptRunner(PluginHost& host, std::ostream& out, std::string fileName, std::filesystem::path folder = {});

  // Checks every line first (known command or action, right number of arguments), so a bad line stops the
  // script before anything has run; then runs the lines in order. Throws ScriptError for a bad line or an
  // unset variable, HostError for a file that load cannot read.
  void Run(const std::vector<ScriptLine>& lines);
  // Called after each line has run.
  void OnEachLine(std::function<void()> callback) { afterLine_ = std::move(callback); }

 private:
  void Check(const ScriptLine& line) const;
  void RunLine(const ScriptLine& line);
  std::string Expand(const ScriptLine& line, const Argument& argument) const;
  std::string PlainName(const ScriptLine& line, const Argument& argument, const char* what) const;

  PluginHost& host_;
  std::ostream& out_;
  std::string fileName_;
  std::filesystem::path folder_;
  std::function<void()> afterLine_;
};
