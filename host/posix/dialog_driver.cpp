#include "host/dialog_driver.h"

#include <algorithm>

#include "host/dynamic_library.h"
#include "host/host_error.h"
#include "platform/forms.h"
#include "runtime/utf8.h"

namespace {

using SetDriverFn = void (*)(platform::FormDriver, void*);

SetDriverFn HookOf(const DynamicLibrary& plugin) {
  auto hook = reinterpret_cast<SetDriverFn>(plugin.Symbol("quillet_test_set_form_driver"));
  if (hook == nullptr) throw HostError("the plug-in offers no way to drive its dialogs");
  return hook;
}

std::string KindName(platform::ControlKind kind) {
  switch (kind) {
    case platform::ControlKind::Label:
      return "label";
    case platform::ControlKind::Edit:
      return "edit";
    case platform::ControlKind::Button:
      return "button";
  }
  return "unknown";
}

class HeadlessDialog final : public ShownDialog {
 public:
  explicit HeadlessDialog(platform::FormDriverTarget& form) : form_(form) {}

  DialogSnapshot Read() override {
    using runtime::Utf16ToUtf8;
    const platform::FormDriverTarget::FormState state = form_.Describe();
    DialogSnapshot snapshot;
    snapshot.className = Utf16ToUtf8(state.className);
    snapshot.name = Utf16ToUtf8(state.name);
    snapshot.caption = Utf16ToUtf8(state.caption);
    snapshot.border = state.border == platform::FormBorderStyle::Dialog ? "dialog" : "sizeable";
    snapshot.window = {state.left, state.top, state.clientWidth, state.clientHeight};
    snapshot.clientWidth = state.clientWidth;
    snapshot.clientHeight = state.clientHeight;
    snapshot.screenWidth = platform::kHeadlessScreenWidth;
    snapshot.screenHeight = platform::kHeadlessScreenHeight;
    snapshot.fontName = Utf16ToUtf8(state.font.name);
    snapshot.fontHeight = state.font.height;
    std::vector<const platform::FormDriverTarget::ControlState*> stops;
    for (const auto& control : state.controls) {
      const platform::Bounds& b = control.bounds;
      snapshot.controls.push_back({Utf16ToUtf8(control.name), KindName(control.kind), Utf16ToUtf8(control.text),
                                   {b.left, b.top, b.width, b.height}, snapshot.fontName, snapshot.fontHeight});
      if (control.tabOrder != platform::kNoTabStop) stops.push_back(&control);
    }
    std::stable_sort(stops.begin(), stops.end(), [](const auto* a, const auto* b) { return a->tabOrder < b->tabOrder; });
    for (const auto* stop : stops) snapshot.tabSequence.push_back(Utf16ToUtf8(stop->name));
    return snapshot;
  }

  void Type(std::string_view editName, std::string_view text) override {
    if (!form_.SetEditText(runtime::Utf8ToUtf16(editName), runtime::Utf8ToUtf16(text))) {
      throw HostError("the dialog has no edit box " + std::string(editName) + " to type into");
    }
  }

  void Click(std::string_view buttonName) override {
    if (!form_.ClickButton(runtime::Utf8ToUtf16(buttonName))) {
      throw HostError("the dialog has no button " + std::string(buttonName) + " to press");
    }
  }

  void Close(CloseBy) override { form_.Close(); }
  std::optional<DialogPicture> TakePicture() override { return std::nullopt; }
  void* NativeWindow() override { return nullptr; }

 private:
  platform::FormDriverTarget& form_;
};

}  // namespace

struct DialogDriver::Watcher {
  // The headless form counts a dialog the handler left open as closed when this returns.
  static void OnForm(void* context, platform::FormDriverTarget& form) {
    HeadlessDialog dialog(form);
    static_cast<DialogDriver*>(context)->Handle(dialog);
  }
  bool hooked = false;
};

DialogDriver::DialogDriver(const DynamicLibrary& plugin, Handler handler)
    : plugin_(plugin), handler_(std::move(handler)), watcher_(std::make_unique<Watcher>()) {
  HookOf(plugin_)(&Watcher::OnForm, this);
  watcher_->hooked = true;
}

DialogDriver::~DialogDriver() { Stop(); }

void DialogDriver::Stop() {
  if (!watcher_->hooked) return;
  HookOf(plugin_)(nullptr, nullptr);
  watcher_->hooked = false;
}
