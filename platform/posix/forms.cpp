// The headless forms: there is no screen, so a modal run is whatever the driver does to the form.
#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/forms.h"

namespace platform {
namespace {

QuilletFormDriver g_driver = nullptr;
void* g_context = nullptr;

}  // namespace

struct Form::Native {};

namespace {

QuilletText CText(std::u16string_view text) { return {text.data(), static_cast<std::int32_t>(text.size())}; }
std::u16string_view View(QuilletText text) {
  return text.units == nullptr || text.length <= 0 ? std::u16string_view()
                                                   : std::u16string_view(text.units, std::size_t(text.length));
}

// The form as a driver sees it, through the plain-C target of platform/form_driver.h.
class HeadlessTarget {
 public:
  explicit HeadlessTarget(Form& form)
      : form_(form), target_{this, &HeadlessTarget::DescribeThunk, &HeadlessTarget::SetEditTextThunk,
                             &HeadlessTarget::ClickButtonThunk, &HeadlessTarget::CloseThunk} {}

  const QuilletFormTarget* Target() const { return &target_; }
  std::exception_ptr Error() const { return error_; }

 private:
  // The texts are copied first, so that the pointers handed out stay put until the next call.
  const QuilletFormState* Describe() {
    controls_.clear();
    controlStates_.clear();
    for (const auto& control : form_.Controls()) {
      controls_.push_back({control->Name(), control->GetText()});
    }
    std::size_t i = 0;
    for (const auto& control : form_.Controls()) {
      const Bounds b = control->GetBounds();
      controlStates_.push_back({CText(controls_[i].first), static_cast<std::int32_t>(control->Kind()),
                                CText(controls_[i].second), b.left, b.top, b.width, b.height,
                                control->TabOrder()});
      ++i;
    }
    caption_ = form_.Caption;
    fontName_ = form_.Font.name;
    int left = form_.Left;
    int top = form_.Top;
    if (form_.Position == FormPosition::ScreenCenter) {
      // No frame around a headless form: its window is its client area.
      left = (kHeadlessScreenWidth - form_.ClientWidth) / 2;
      top = (kHeadlessScreenHeight - form_.ClientHeight) / 2;
    }
    state_ = {CText(form_.ClassName()), CText(form_.Name()), CText(caption_), left, top, form_.ClientWidth,
              form_.ClientHeight, form_.BorderStyle == FormBorderStyle::Dialog ? 1 : 0,
              form_.Position == FormPosition::ScreenCenter ? 1 : 0, CText(fontName_), form_.Font.height,
              controlStates_.data(), static_cast<std::int32_t>(controlStates_.size())};
    return &state_;
  }

  bool SetEditText(std::u16string_view name, std::u16string_view text) {
    Control* control = Live(name, ControlKind::Edit);
    if (control == nullptr) return false;
    control->SetText(text);
    return true;
  }

  bool ClickButton(std::u16string_view name) {
    Control* control = Live(name, ControlKind::Button);
    if (control == nullptr) return false;
    // A click handler's error waits until the driver has returned, so that it does not unwind through the
    // driver's code, which belongs to another binary.
    try {
      form_.Click(static_cast<Button&>(*control));
    } catch (...) {
      error_ = std::current_exception();
      form_.Close();
    }
    return true;
  }

  void Close() {
    if (form_.ModalResult() == kModalNone) form_.Close();
  }

  // Once the run has ended the form is gone from the screen, and nothing more reaches it.
  Control* Live(std::u16string_view name, ControlKind kind) {
    if (form_.ModalResult() != kModalNone) return nullptr;
    Control* control = form_.FindControl(name);
    return control != nullptr && control->Kind() == kind ? control : nullptr;
  }

  // Nothing may unwind into the driver's binary: a failure there reads as "no such control".
  static const QuilletFormState* DescribeThunk(void* self) noexcept {
    try {
      return static_cast<HeadlessTarget*>(self)->Describe();
    } catch (...) {
      return nullptr;
    }
  }
  static std::uint8_t SetEditTextThunk(void* self, QuilletText control, QuilletText text) noexcept {
    try {
      return static_cast<HeadlessTarget*>(self)->SetEditText(View(control), View(text)) ? 1 : 0;
    } catch (...) {
      return 0;
    }
  }
  static std::uint8_t ClickButtonThunk(void* self, QuilletText control) noexcept {
    try {
      return static_cast<HeadlessTarget*>(self)->ClickButton(View(control)) ? 1 : 0;
    } catch (...) {
      return 0;
    }
  }
  static void CloseThunk(void* self) noexcept { static_cast<HeadlessTarget*>(self)->Close(); }

  Form& form_;
  QuilletFormTarget target_;
  std::exception_ptr error_;
  std::vector<std::pair<std::u16string, std::u16string>> controls_;  // name and text of each control
  std::vector<QuilletControlState> controlStates_;
  std::u16string caption_;
  std::u16string fontName_;
  QuilletFormState state_{};
};

}  // namespace

std::u16string Control::GetText() const { return text_; }

void Control::SetText(std::u16string_view text) { text_ = text; }

Form::Form(std::u16string_view className, std::u16string_view name)
    : className_(className), name_(name), native_(std::make_unique<Native>()) {}

Form::~Form() = default;

int Form::ShowModal() {
  modalResult_ = kModalNone;
  if (g_driver != nullptr) {
    HeadlessTarget target(*this);
    g_driver(g_context, target.Target());
    if (target.Error()) std::rethrow_exception(target.Error());
  }
  if (modalResult_ == kModalNone) modalResult_ = kModalCancel;
  return modalResult_;
}

void Form::EndModal(int result) { modalResult_ = result; }

void SetFormDriver(QuilletFormDriver driver, void* context) {
  g_driver = driver;
  g_context = context;
}

}  // namespace platform
