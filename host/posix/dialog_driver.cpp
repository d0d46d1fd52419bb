/*
 * Drives a plug-in's dialogs on Linux through its headless form. The constructor hands the
 * plug-in's form-driver hook a static callback with the DialogDriver as context. Each form the
 * plug-in shows arrives there wrapped in a HeadlessDialog, which reads the form's state into a
 * DialogSnapshot and types, clicks and closes through the form's function table. Stop, also run by
 * the destructor, takes the hook back once.
 */
#include "host/dialog_driver.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "platform/form_driver.h"
#include "platform/forms.h"
#include "platform/shared_library.h"
#include "unicode/utf8.h"

namespace {

using SetDriverFn = void (*)(QuilletFormDriver, void*);

// Looked up at each use. A plug-in without the hook throws HostError, so the constructor fails
// before anything is hooked.
SetDriverFn HookOf(const platform::TSharedLibrary& plugin) {
  auto hook = reinterpret_cast<SetDriverFn>(plugin.Symbol("quillet_test_set_form_driver"));
  if (hook == nullptr) throw HostError("the plug-in offers no way to drive its dialogs");
  return hook;
}

std::string KindName(std::int32_t kind) {
  switch (kind) {
    case 0:
      return "label";
    case 1:
      return "edit";
    case 2:
      return "button";
  }
  return "unknown";
}

std::string Utf8Of(QuilletText text) {
  // A null text or a non-positive length gives an empty string instead of a view of nothing.
  if (text.units == nullptr || text.length <= 0) return {};
  return unicode::Utf16ToUtf8(std::u16string_view(text.units, std::size_t(text.length)));
}

// The view borrows the string's storage, so the string must outlive the call; Type and Click keep
// theirs in locals.
QuilletText CText(const std::u16string& text) { return {text.data(), static_cast<std::int32_t>(text.size())}; }

class HeadlessDialog final : public ShownDialog {
 public:
  explicit HeadlessDialog(const QuilletFormTarget& form) : form_(form) {}

  DialogSnapshot Read() override {
    const QuilletFormState* state = form_.describe(form_.self);
    if (state == nullptr) throw HostError("the plug-in could not describe its dialog");
    DialogSnapshot snapshot;
    snapshot.className = Utf8Of(state->className);
    snapshot.name = Utf8Of(state->name);
    snapshot.caption = Utf8Of(state->caption);
    // A border of 1 reads as "dialog"; any other value as "sizeable".
    snapshot.border = state->border == 1 ? "dialog" : "sizeable";
    snapshot.window = {state->left, state->top, state->clientWidth, state->clientHeight};
    snapshot.clientWidth = state->clientWidth;
    snapshot.clientHeight = state->clientHeight;
    snapshot.screenWidth = platform::kHeadlessScreenWidth;
    snapshot.screenHeight = platform::kHeadlessScreenHeight;
    snapshot.fontName = Utf8Of(state->fontName);
    snapshot.fontHeight = state->fontHeight;
    std::vector<const QuilletControlState*> stops;
    for (std::int32_t i = 0; i < state->controlCount; ++i) {
      const QuilletControlState& control = state->controls[i];
      snapshot.controls.push_back({Utf8Of(control.name), KindName(control.kind), Utf8Of(control.text),
                                   {control.left, control.top, control.width, control.height}, snapshot.fontName,
                                   snapshot.fontHeight});
      // Only controls with a tab stop enter the sequence; pointers into the state's control array
      // are kept.
      if (control.tabOrder != platform::kNoTabStop) stops.push_back(&control);
    }
    // stable_sort keeps equal tab orders in array order: orders 2, 1, 1 give the second, third,
    // then first control.
    std::stable_sort(stops.begin(), stops.end(), [](const auto* a, const auto* b) { return a->tabOrder < b->tabOrder; });
    for (const auto* stop : stops) snapshot.tabSequence.push_back(Utf8Of(stop->name));
    return snapshot;
  }

  void Type(std::string_view editName, std::string_view text) override {
    const std::u16string name = unicode::Utf8ToUtf16(editName);
    const std::u16string typed = unicode::Utf8ToUtf16(text);
    // Names and text go as UTF-16; a zero result is taken to mean the form has no edit box of that
    // name.
    if (form_.setEditText(form_.self, CText(name), CText(typed)) == 0) {
      throw HostError("the dialog has no edit box " + std::string(editName) + " to type into");
    }
  }

  void Click(std::string_view buttonName) override {
    const std::u16string name = unicode::Utf8ToUtf16(buttonName);
    if (form_.clickButton(form_.self, CText(name)) == 0) {
      throw HostError("the dialog has no button " + std::string(buttonName) + " to press");
    }
  }

  // Every CloseBy closes the same way, through the form's close.
  void Close(CloseBy) override { form_.close(form_.self); }
  std::optional<DialogPicture> TakePicture() override { return std::nullopt; }
  void* NativeWindow() override { return nullptr; }

 private:
  const QuilletFormTarget& form_;
};

}  // namespace

struct DialogDriver::Watcher {
  // The headless form counts a dialog the handler left open as closed when this returns. Nothing may unwind
  // into the plug-in, which is another binary: Handle keeps its failures for the test to see.
  static void OnForm(void* context, const QuilletFormTarget* form) {
    HeadlessDialog dialog(*form);
    static_cast<DialogDriver*>(context)->Handle(dialog);
  }
  // Records whether the plug-in holds the callback, so Stop takes it back once and the destructor
  // after an explicit Stop does nothing.
  bool hooked = false;
};

DialogDriver::DialogDriver(const platform::TSharedLibrary& plugin, Handler handler)
    : plugin_(plugin), handler_(std::move(handler)), watcher_(std::make_unique<Watcher>()) {
  // this is the context OnForm casts back, so the driver must stay at one address while hooked.
  HookOf(plugin_)(&Watcher::OnForm, this);
  watcher_->hooked = true;
}

DialogDriver::~DialogDriver() { Stop(); }

void DialogDriver::Stop() {
  if (!watcher_->hooked) return;
  // A null callback and context detach the driver from the plug-in.
  HookOf(plugin_)(nullptr, nullptr);
  watcher_->hooked = false;
}
