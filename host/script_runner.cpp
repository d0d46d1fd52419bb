#include "host/script_runner.h"

#include <optional>

#include "host/file_bytes.h"
#include "host/host_error.h"

ScriptRunner::ScriptRunner(PluginHost& host, std::ostream& out, std::string fileName, std::filesystem::path folder)
    : host_(host), out_(out), fileName_(std::move(fileName)), folder_(std::move(folder)) {}

void ScriptRunner::Run(const std::vector<ScriptLine>& lines) {
  for (const ScriptLine& line : lines) Check(line);
  for (const ScriptLine& line : lines) {
    RunLine(line);
    if (afterLine_) afterLine_();
    // What the plug-in shows (its message boxes go to standard error on Linux) stays in step with the output.
    out_.flush();
  }
}

void ScriptRunner::Check(const ScriptLine& line) const {
  const auto need = [&](std::size_t count, const char* usage) {
    if (line.arguments.size() != count) throw ScriptError(fileName_, line.number, std::string("usage: ") + usage);
  };
  if (line.command == "set") {
    need(2, "set NAME VALUE");
    PlainName(line, line.arguments[0], "set");
  } else if (line.command == "load") {
    need(2, "load NAME PATH");
    PlainName(line, line.arguments[0], "load");
  } else if (line.command == "print") {
    return;
  } else if (const RegisteredAction* action = host_.FindAction(line.command)) {
    if (line.arguments.size() != static_cast<std::size_t>(action->count)) {
      throw ScriptError(fileName_, line.number,
                        line.command + " takes " + std::to_string(action->count) + " parameters, the line gives " +
                            std::to_string(line.arguments.size()));
    }
  } else {
    throw ScriptError(fileName_, line.number,
                      "unknown command or action '" + line.command + "' (commands: set, load, print)");
  }
}

void ScriptRunner::RunLine(const ScriptLine& line) {
  if (line.command == "set") {
    host_.SetVariable(PlainName(line, line.arguments[0], "set"), Expand(line, line.arguments[1]));
  } else if (line.command == "load") {
    // An absolute path stays as it is: operator/ keeps only the right-hand side then.
    const std::filesystem::path path = folder_ / Expand(line, line.arguments[1]);
    try {
      host_.SetVariable(PlainName(line, line.arguments[0], "load"), ReadFileBytes(path, "the file"));
    } catch (const HostError& error) {
      throw HostError(fileName_ + ":" + std::to_string(line.number) + ": " + error.what());
    }
  } else if (line.command == "print") {
    std::string text;
    for (const Argument& argument : line.arguments) text += (text.empty() ? "" : " ") + Expand(line, argument);
    out_ << text << '\n';
  } else {
    const RegisteredAction* action = host_.FindAction(line.command);
    std::vector<std::optional<std::string>> texts;
    for (const Argument& argument : line.arguments) texts.emplace_back(Expand(line, argument));
    ParameterSlots slots(texts);
    if (!host_.Exec(action->number, slots)) out_ << fileName_ << ":" << line.number << ": the plug-in refused " << line.command << '\n';
  }
}

std::string ScriptRunner::Expand(const ScriptLine& line, const Argument& argument) const {
  std::string text;
  for (const ArgumentPiece& piece : argument) {
    if (!piece.isVariable) {
      text += piece.text;
      continue;
    }
    const auto& variables = host_.Variables();
    const auto found = variables.find(piece.text);
    if (found == variables.end()) throw ScriptError(fileName_, line.number, "the variable " + piece.text + " is not set");
    text += found->second;
  }
  return text;
}

std::string ScriptRunner::PlainName(const ScriptLine& line, const Argument& argument, const char* what) const {
  if (argument.size() != 1 || argument.front().isVariable || argument.front().text.empty()) {
    throw ScriptError(fileName_, line.number, std::string(what) + " needs a plain variable name");
  }
  return argument.front().text;
}
