// Runs a parsed action script against a loaded, registered plug-in.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/action_edit.h"
#include "host/action_script.h"
#include "host/plugin_host.h"
#include "host/script_encoding.h"
#include "host/text_pieces.h"

class ScriptRunner {
 public:
  // What the script prints goes to out; the plug-in's message boxes and the warnings go to notes, each on a
  // line of its own that names the script's line ("[message box] FILE:LINE: TEXT", "FILE:LINE: warning: ...").
  // Relative paths in load lines are taken from folder (the script's own folder, as includes are), so a
  // script finds its data files wherever it is run from; an empty folder means the current one.
  // A script saved as Unicode (`encoding` Utf8) names files by their Unicode names, and its texts reach the
  // plug-in in the code page, each character the page lacks as '?' with a warning that names the line.
  ScriptRunner(PluginHost& host, std::ostream& out, std::ostream& notes, std::string fileName,
               std::filesystem::path folder = {}, ScriptEncoding encoding = ScriptEncoding::CodePage);

  // Every line a known command or action with the right number of arguments, every name given to set and
  // load and every action's result variable a variable name. Throws ScriptError for the first bad line.
  // Nothing runs.
  void Check(const std::vector<ScriptLine>& lines) const;
  // Checks, then runs the lines in order. [NAME] of a variable that is not set is an empty text, with a
  // warning. Throws ScriptError for a bad line, HostError for a file that load cannot read and for printed
  // output that cannot be written (FlushPrinted).
  void Run(const std::vector<ScriptLine>& lines);
  // Who answers the dialogs that edit lines open (at once unless told otherwise).
  void AnswerDialogs(DialogAnswer answer) { dialogAnswer_ = answer; }

  // What the run showed the author: message boxes, and warnings about variables that were not set and about
  // characters the code page lacks.
  std::size_t MessageBoxCount() const { return messageBoxes_; }
  std::size_t WarningCount() const { return warnings_; }
  // Notes of why an action gave nothing ("FILE:LINE: note: jx_parse stored an empty text: ..."), from a
  // plug-in that offers them.
  std::size_t NoteCount() const { return notes_count_; }

 private:
  void CheckLine(const ScriptLine& line) const;
  void RunLine(const ScriptLine& line);
  // edit ACTION PARAMETER...: the action's dialog, opened as the application opens it for its author.
  void CheckEdit(const ScriptLine& line) const;
  void RunEdit(const ScriptLine& line);
  // "the plug-in's actions: jx_init, jx_parse...", for the messages about a word that is none of them.
  std::string ActionNames() const;
  void ReportMessageBoxes(const ScriptLine& line);
  void ReportNote(const ScriptLine& line);
  // An argument's pieces with each [NAME] replaced by the variable's value, neither copied: the script's own
  // pieces are in the script's encoding, values in the code page.
  struct Piece {
    std::string_view text;
    bool fromScript = false;
  };
  std::vector<Piece> Substitute(const ScriptLine& line, const Argument& argument);
  // The texts of the line's arguments from `first` on, as the plug-in is given them, still in pieces: values
  // are copied only where the text goes. A script saved as Unicode has its own words converted into
  // `converted`, which the pieces point into; one warning names the characters the line lost.
  struct ExpandedLine {
    std::deque<std::string> converted;
    std::vector<TextPieces> texts;
  };
  void ExpandAll(const ScriptLine& line, std::size_t first, ExpandedLine& expanded);
  std::filesystem::path ExpandPath(const ScriptLine& line, const Argument& argument);
  std::string VariableName(const ScriptLine& line, const Argument& argument, const char* role = "variable") const;
  // "FILE:LINE: ", message text (host/standard_output.h).
  std::string Where(const ScriptLine& line) const;
  // A piece of the script quoted in a message, as message text.
  std::string ShownScriptText(const std::string& text) const;

  PluginHost& host_;
  std::ostream& out_;
  std::ostream& notes_;
  std::string fileName_;
  std::filesystem::path folder_;
  ScriptEncoding encoding_;
  DialogAnswer dialogAnswer_ = DialogAnswer::AtOnce;
  std::size_t messageBoxes_ = 0;
  std::size_t warnings_ = 0;
  std::size_t notes_count_ = 0;
  std::string lineNote_;  // what the plug-in said of the action of the line that runs
};
