#include "host/script_runner.h"

#include <algorithm>
#include <optional>

#include "host/file_bytes.h"
#include "host/host_error.h"
#include "host/host_text.h"
#include "host/native_path.h"
#include "host/one_line_text.h"
#include "host/printed_output.h"
#include "host/standard_output.h"

ScriptRunner::ScriptRunner(PluginHost& host, std::ostream& out, std::ostream& notes, std::string fileName,
                           std::filesystem::path folder, ScriptEncoding encoding)
    : host_(host), out_(out), notes_(notes), fileName_(std::move(fileName)), folder_(std::move(folder)),
      encoding_(encoding) {}

void ScriptRunner::Check(const std::vector<ScriptLine>& lines) const {
  for (const ScriptLine& line : lines) CheckLine(line);
}

void ScriptRunner::Run(const std::vector<ScriptLine>& lines) {
  Check(lines);
  for (const ScriptLine& line : lines) {
    try {
      RunLine(line);
    } catch (...) {
      ReportMessageBoxes(line);
      throw;
    }
    ReportMessageBoxes(line);
    ReportNote(line);
    FlushPrinted(out_);
  }
}

void ScriptRunner::CheckLine(const ScriptLine& line) const {
  const auto need = [&](std::size_t count, const char* usage) {
    if (line.arguments.size() != count) throw ScriptError(fileName_, line.number, std::string("usage: ") + usage);
  };
  if (line.command == "set") {
    need(2, "set NAME VALUE");
    VariableName(line, line.arguments[0]);
  } else if (line.command == "load") {
    need(2, "load NAME PATH");
    VariableName(line, line.arguments[0]);
  } else if (line.command == "print") {
    return;
  } else if (const RegisteredAction* action = host_.FindAction(line.command)) {
    if (line.arguments.size() != static_cast<std::size_t>(action->count)) {
      throw ScriptError(fileName_, line.number,
                        ShownScriptText(line.command) + " takes " + std::to_string(action->count) +
                            " parameters, the line gives " + std::to_string(line.arguments.size()));
    }
    // What the plug-in stores under a result variable must be readable back with [NAME].
    for (std::size_t i = 0; i < line.arguments.size() && i < action->codes.size(); ++i) {
      if (action->codes[i] == ParamVariable) VariableName(line, line.arguments[i], "result variable");
    }
  } else if (line.command == "edit") {
    CheckEdit(line);
  } else {
    throw ScriptError(fileName_, line.number,
                      "unknown command or action '" + ShownScriptText(line.command) +
                          "' (commands: set, load, print, edit; " + ActionNames() + ")");
  }
}

void ScriptRunner::RunLine(const ScriptLine& line) {
  if (line.command == "load") {
    // An absolute path stays as it is: operator/ keeps only the right-hand side then.
    const std::filesystem::path path = folder_ / ExpandPath(line, line.arguments[1]);
    try {
      host_.SetVariable(VariableName(line, line.arguments[0]), ReadFileBytes(path, "the file"));
    } catch (const HostError& error) {
      throw HostError(Where(line) + error.what());  // both message text
    }
    return;
  }
  if (line.command == "edit") {
    RunEdit(line);
    return;
  }
  ExpandedLine expanded;
  ExpandAll(line, line.command == "set" ? 1 : 0, expanded);
  if (line.command == "set") {
    host_.SetVariable(VariableName(line, line.arguments[0]), Joined(expanded.texts[0]));
  } else if (line.command == "print") {
    // Written piece by piece, so that printing a large value copies nothing; as before, a blank goes only
    // between words once something was printed.
    bool printed = false;
    for (const TextPieces& word : expanded.texts) {
      if (printed) out_ << ' ';
      for (const std::string_view piece : word) out_ << piece;
      printed = printed || JoinedSize(word) > 0;
    }
    out_ << '\n';
  } else {
    const RegisteredAction* action = host_.FindAction(line.command);
    ParameterSlots slots(ParameterSlots::JoinPieces{}, expanded.texts);
    if (!host_.Exec(action->number, slots)) {
      out_ << MessageText{Where(line)} << "the plug-in refused " << line.command << '\n';
    }
    lineNote_ = host_.LastActionNote();
  }
}

// The action's name is written as it is, so that the whole script can be checked before anything runs. The
// parameters may be fewer than the action takes, as in an action just added: the rest open empty. They are
// not checked further, as the dialogs accept any text.
void ScriptRunner::CheckEdit(const ScriptLine& line) const {
  const auto usage = [&](const std::string& reason) {
    throw ScriptError(fileName_, line.number, "edit: " + reason + " (usage: edit ACTION PARAMETER...)");
  };
  if (line.arguments.empty()) usage("no action named");
  const Argument& name = line.arguments.front();
  if (name.size() != 1 || name.front().isVariable) usage("write the action's name as it is");
  const RegisteredAction* action = host_.FindAction(name.front().text);
  if (action == nullptr) {
    usage("unknown action '" + ShownScriptText(name.front().text) + "'; " + ActionNames());
  }
  const std::size_t given = line.arguments.size() - 1;
  if (given > static_cast<std::size_t>(std::max(action->count, 0))) {
    usage(action->name + " takes " + std::to_string(action->count) + " parameters, the line gives " +
          std::to_string(given));
  }
}

void ScriptRunner::RunEdit(const ScriptLine& line) {
  const RegisteredAction* action = host_.FindAction(line.arguments.front().front().text);
  ExpandedLine expanded;
  ExpandAll(line, 1, expanded);
  std::vector<std::optional<std::string>> texts;
  for (const TextPieces& text : expanded.texts) texts.emplace_back(Joined(text));
  out_.flush();
  const ActionEdit edit = [&] {
    try {
      return EditAction(host_, *action, texts, dialogAnswer_);
    } catch (const HostError& error) {
      throw HostError(Where(line) + error.what());
    }
  }();
  PrintActionEdit(out_, action->name, edit);
  // Where no dialog could open (no display, say), the author is told, as of any other thing that did not happen.
  if (edit.DidNotOpen()) {
    out_.flush();
    notes_ << MessageText{Where(line)} << "warning: the " << action->name << " dialog did not open\n";
    notes_.flush();
    ++warnings_;
  }
}

std::string ScriptRunner::ActionNames() const {
  std::string names;
  for (const RegisteredAction& action : host_.Actions()) names += (names.empty() ? "" : ", ") + action.name;
  return "the plug-in's actions: " + (names.empty() ? std::string("none") : names);
}

// The boxes a line showed, after what it printed, so that a shared log keeps them in order.
void ScriptRunner::ReportMessageBoxes(const ScriptLine& line) {
  const std::vector<std::string> messages = host_.TakeMessages();
  if (messages.empty()) return;
  out_.flush();
  for (const std::string& message : messages) {
    notes_ << MessageText{"[message box] " + Where(line) + EscapedOnOneLine(message)} << '\n';
  }
  notes_.flush();
  messageBoxes_ += messages.size();
}

// The plug-in's note on the line's action, after its boxes: an action that gave nothing says why.
void ScriptRunner::ReportNote(const ScriptLine& line) {
  if (lineNote_.empty()) return;
  out_.flush();
  notes_ << MessageText{Where(line) + "note: " + EscapedOnOneLine(MessageTextOf(lineNote_))} << '\n';
  notes_.flush();
  lineNote_.clear();
  ++notes_count_;
}

// A variable that is not set is usually a field an action did not find (it sets nothing then), which a
// publication meets as an empty text; the warning tells the author where.
std::vector<ScriptRunner::Piece> ScriptRunner::Substitute(const ScriptLine& line, const Argument& argument) {
  std::vector<Piece> pieces;
  for (const ArgumentPiece& piece : argument) {
    if (!piece.isVariable) {
      pieces.push_back({piece.text, true});
      continue;
    }
    const auto& variables = host_.Variables();
    const auto found = variables.find(piece.text);
    if (found != variables.end()) {
      pieces.push_back({found->second, false});
      continue;
    }
    out_.flush();
    notes_ << MessageText{Where(line)} << "warning: the variable " << piece.text << " is not set, so [" << piece.text
           << "] is an empty text\n";
    notes_.flush();
    ++warnings_;
  }
  return pieces;
}

void ScriptRunner::ExpandAll(const ScriptLine& line, std::size_t first, ExpandedLine& expanded) {
  std::vector<char32_t> lacking;
  for (std::size_t i = first; i < line.arguments.size(); ++i) {
    TextPieces text;
    for (const Piece& piece : Substitute(line, line.arguments[i])) {
      if (piece.fromScript && encoding_ == ScriptEncoding::Utf8) {
        text.push_back(expanded.converted.emplace_back(HostTextFromUtf8(piece.text, lacking)));
      } else {
        text.push_back(piece.text);
      }
    }
    expanded.texts.push_back(std::move(text));
  }
  if (!lacking.empty()) {
    out_.flush();
    notes_ << MessageText{Where(line)} << "warning: " << LackingCharacters(lacking) << '\n';
    notes_.flush();
    ++warnings_;
  }
}

// A file name keeps every letter the script wrote it with; a variable's value is read in the code page.
std::filesystem::path ScriptRunner::ExpandPath(const ScriptLine& line, const Argument& argument) {
  std::filesystem::path path;
  for (const Piece& piece : Substitute(line, argument)) {
    path += piece.fromScript && encoding_ == ScriptEncoding::Utf8 ? PathFromUtf8(piece.text)
                                                                  : PathFromHostText(piece.text);
  }
  return path;
}

std::string ScriptRunner::VariableName(const ScriptLine& line, const Argument& argument, const char* role) const {
  if (argument.size() == 1 && argument.front().isVariable) {
    const std::string& name = argument.front().text;
    throw ScriptError(fileName_, line.number,
                      ShownScriptText(line.command) + ": write the " + role + "'s name without brackets: " + name +
                          ", not [" + name + "]");
  }
  if (argument.size() != 1) {
    throw ScriptError(fileName_, line.number,
                      ShownScriptText(line.command) + " needs a " + role + " name as it is, not one made of [NAME]");
  }
  const std::string& name = argument.front().text;
  if (!IsVariableName(name)) {
    const std::string whose = std::string(role) == "variable" ? "" : std::string("the ") + role + " ";
    throw ScriptError(fileName_, line.number,
                      ShownScriptText(line.command) + ": " + whose + NotAVariableName(ShownScriptText(name)));
  }
  return name;
}

std::string ScriptRunner::ShownScriptText(const std::string& text) const {
  return encoding_ == ScriptEncoding::Utf8 ? text : MessageTextOf(text);
}

std::string ScriptRunner::Where(const ScriptLine& line) const { return ScriptPlace(fileName_, line.number); }
