// Runs a parsed action script against a loaded, registered plug-in.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/action_script.h"
#include "host/plugin_host.h"

class ScriptRunner {
 public:
  ScriptRunner(PluginHost& host, std::ostream& out, std::string fileName);

  // Checks every line first (known command or action, right number of arguments), so a bad line stops the
  // script before anything has run; then runs the lines in order. Throws ScriptError.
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
  std::function<void()> afterLine_;
};
