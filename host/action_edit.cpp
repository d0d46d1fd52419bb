/*
 * Runs the plug-in's edit entry point for one action and prints what came of it. EditAction pads
 * the parameters up to the action's count, then either leaves the real dialog to a person or runs
 * a DialogDriver around the call, so that ImmediateAnswer reads each dialog shown and presses its
 * first button. The result records the entry point's answer, every slot's text after the call and
 * the last dialog seen. PrintActionEdit turns that record into lines, listing the edit boxes top
 * to bottom under the labels LabelOf finds for them.
 */
#include "host/action_edit.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "host/host_text.h"
#include "host/one_line_text.h"

namespace {

#ifdef _WIN32
constexpr bool kDialogsHaveAScreen = true;
#else
constexpr bool kDialogsHaveAScreen = false;
#endif

// Reads the dialog and presses its button, as a person who is content with what it shows. The handler runs
// on the driver's thread on Windows, hence the lock.
class ImmediateAnswer {
 public:
  // The snapshot is stored before the button is pressed, so it holds what the dialog showed. Each
  // dialog replaces the one before, so only the last is kept. With no control of kind "button" the
  // dialog is closed instead.
  void operator()(ShownDialog& dialog) {
    DialogSnapshot snapshot = dialog.Read();
    const auto button = std::find_if(snapshot.controls.begin(), snapshot.controls.end(),
                                     [](const DialogControl& control) { return control.kind == "button"; });
    const std::string buttonName = button == snapshot.controls.end() ? std::string() : button->name;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shown_ = std::move(snapshot);
    }
    if (buttonName.empty()) {
      dialog.Close();
    } else {
      dialog.Click(buttonName);
    }
  }

  // Returns a copy taken under the lock; nullopt when no dialog reached the handler.
  std::optional<DialogSnapshot> Shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::optional<DialogSnapshot> shown_;
};

// The label that names an edit box: the nearest one above it, starting where it starts, as every dialog of
// the plug-in lays them out.
std::string LabelOf(const DialogSnapshot& dialog, const DialogControl& edit) {
  // Only labels with the edit's left edge and a top strictly above its top count, and the lowest
  // of them wins: with labels at tops 10 and 40 over an edit at 60, the one at 40. With none, the
  // edit's control name stands in.
  const DialogControl* found = nullptr;
  for (const DialogControl& control : dialog.controls) {
    if (control.kind != "label" || control.bounds.left != edit.bounds.left || control.bounds.top >= edit.bounds.top) {
      continue;
    }
    if (found == nullptr || control.bounds.top > found->bounds.top) found = &control;
  }
  return found != nullptr ? found->text : edit.name;
}

// Dialog texts are UTF-8; printed lines are in the code page, as the plug-in's texts are.
std::string Printable(const std::string& utf8) {
  // The characters the code page lacks are collected into `lacking`, which is then ignored.
  std::vector<char32_t> lacking;
  return HostTextFromUtf8(utf8, lacking);
}

void PrintShownDialog(std::ostream& out, const std::string& actionName, const DialogSnapshot& dialog) {
  out << "edit " << actionName << ": the dialog \"" << Printable(dialog.caption) << "\" shows\n";
  std::vector<const DialogControl*> edits;
  for (const DialogControl& control : dialog.controls) {
    if (control.kind == "edit") edits.push_back(&control);
  }
  // Stable, so edit boxes with the same top keep their order in the snapshot.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const DialogControl* a, const DialogControl* b) { return a->bounds.top < b->bounds.top; });
  for (const DialogControl* edit : edits) {
    const std::string text = ShortenedOnOneLine(Printable(edit->text));
    out << "  " << Printable(LabelOf(dialog, *edit)) << ":" << (text.empty() ? "" : " " + text) << '\n';
  }
}

}  // namespace

ActionEdit EditAction(PluginHost& host, const RegisteredAction& action,
                      const std::vector<std::optional<std::string>>& parameters, DialogAnswer answer) {
  std::vector<std::optional<std::string>> texts = parameters;
  // Pads with nullopt up to the action's count, and a negative count is taken as zero. Longer
  // parameter lists are never cut: one parameter and a count of 3 give slot 0 as given and slots 1
  // and 2 empty.
  texts.resize(std::max(texts.size(), static_cast<std::size_t>(std::max<std::int32_t>(action.count, 0))));
  ParameterSlots slots(texts);

  ActionEdit edit;
  // Without a screen a person could never answer, so ByPerson falls through to the host answering
  // at once.
  if (answer == DialogAnswer::ByPerson && kDialogsHaveAScreen) {
    edit.confirmed = host.Edit(action.number, slots);
  } else {
    ImmediateAnswer answerer;
    // The driver starts before Edit so that a dialog opened inside the call is answered.
    // answeredByHost lets DidNotOpen tell a refusal from a close.
    DialogDriver driver(host.Library(), [&answerer](ShownDialog& dialog) { answerer(dialog); });
    edit.confirmed = host.Edit(action.number, slots);
    driver.Stop();
    edit.answeredByHost = true;
    edit.shown = answerer.Shown();
  }
  // The slots are read back whether or not OK was pressed.
  for (std::size_t i = 0; i < slots.Size(); ++i) edit.parameters.push_back(slots.Text(i));
  return edit;
}

void PrintActionEdit(std::ostream& out, const std::string& actionName, const ActionEdit& edit) {
  if (edit.shown) PrintShownDialog(out, actionName, *edit.shown);
  // Checked before `confirmed`, so a dialog that never opened is not reported as closed without
  // OK.
  if (edit.DidNotOpen()) {
    out << "edit " << actionName << ": no dialog opened, the parameters stay as they were\n";
    return;
  }
  if (!edit.confirmed) {
    out << "edit " << actionName << ": closed without OK, the parameters stay as they were\n";
    return;
  }
  out << "edit " << actionName << ": OK" << (edit.parameters.empty() ? ", no parameters" : "") << '\n';
  for (std::size_t i = 0; i < edit.parameters.size(); ++i) {
    const std::optional<std::string>& text = edit.parameters[i];
    // Three forms: no text, empty text ("  i ="), or the shortened text.
    const std::string shown = text ? ShortenedOnOneLine(*text) : std::string();
    out << "  " << i << (!text ? " holds no text" : shown.empty() ? " =" : " = " + shown) << '\n';
  }
}
