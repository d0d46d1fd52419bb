// Editing an action as the authoring application does when its author opens the action: the plug-in's edit
// entry point gets the action's parameters and shows its dialog filled with them; on OK it hands the boxes'
// texts back in the parameter block. quillet-host's `edit ACTION PARAMETER...` line, so that authors can see
// each dialog outside the application.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/dialog_driver.h"
#include "host/plugin_host.h"

// Who answers the dialog. The person: Windows shows the real dialog and waits for OK or its close box. At
// once: the host reads what the dialog shows and presses its button straight away, so that nothing waits
// (Windows still opens the window, for a moment). Linux's dialogs have no screen, so they are answered at once
// either way.
enum class DialogAnswer { AtOnce, ByPerson };

struct ActionEdit {
  bool confirmed = false;  // what the edit entry point returned: true for OK
  // The parameter block after the call, slot by slot (nullopt: the slot holds no text).
  std::vector<std::optional<std::string>> parameters;
  bool answeredByHost = false;  // the host stood by to answer the dialog at once
  // What the dialog showed when the host answered it; nullopt when a person did, or no dialog opened.
  std::optional<DialogSnapshot> shown;

  // The host stood by and the entry point refused without showing anything (no display to open it on, say).
  bool DidNotOpen() const { return answeredByHost && !shown && !confirmed; }
};

// Calls the edit entry point for `action` with `parameters` in slots 0, 1...; a slot past them holds null, as
// in an action the author has just added. Throws HostError when the dialog cannot be driven.
ActionEdit EditAction(PluginHost& host, const RegisteredAction& action,
                      const std::vector<std::optional<std::string>>& parameters, DialogAnswer answer);

// The lines an edit line prints, in the code page as every printed line is: what the dialog showed (each edit
// box with the label above it, top to bottom) when the host answered it, then "edit NAME: OK" with the
// parameters it returned, one "  INDEX = TEXT" line each, or that it was closed and changed nothing.
void PrintActionEdit(std::ostream& out, const std::string& actionName, const ActionEdit& edit);
