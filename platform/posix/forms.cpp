// The headless forms: there is no screen, so a modal run is whatever the driver does to the form.
#include <exception>

#include "platform/forms.h"

namespace platform {
namespace {

FormDriver g_driver = nullptr;
void* g_context = nullptr;

}  // namespace

struct Form::Native {};

namespace {

class HeadlessTarget final : public FormDriverTarget {
 public:
  explicit HeadlessTarget(Form& form) : form_(form) {}

  FormState Describe() const override {
    FormState state{form_.ClassName(), form_.Name(), form_.Caption, form_.Left, form_.Top, form_.ClientWidth,
                    form_.ClientHeight, form_.BorderStyle, form_.Position, form_.Font, {}};
    if (form_.Position == FormPosition::ScreenCenter) {
      // No frame around a headless form: its window is its client area.
      state.left = (kHeadlessScreenWidth - form_.ClientWidth) / 2;
      state.top = (kHeadlessScreenHeight - form_.ClientHeight) / 2;
    }
    for (const auto& control : form_.Controls()) {
      state.controls.push_back(
          {control->Name(), control->Kind(), control->GetText(), control->GetBounds(), control->TabOrder()});
    }
    return state;
  }

  bool SetEditText(std::u16string_view name, std::u16string_view text) override {
    Control* control = Live(name, ControlKind::Edit);
    if (control == nullptr) return false;
    control->SetText(text);
    return true;
  }

  bool ClickButton(std::u16string_view name) override {
    Control* control = Live(name, ControlKind::Button);
    if (control == nullptr) return false;
    // A click handler's error waits until the driver has returned, so that it does not unwind through the
    // driver's code, which may belong to another library.
    try {
      form_.Click(static_cast<Button&>(*control));
    } catch (...) {
      error_ = std::current_exception();
      form_.Close();
    }
    return true;
  }

  void Close() override {
    if (form_.ModalResult() == kModalNone) form_.Close();
  }

  std::exception_ptr Error() const { return error_; }

 private:
  // Once the run has ended the form is gone from the screen, and nothing more reaches it.
  Control* Live(std::u16string_view name, ControlKind kind) {
    if (form_.ModalResult() != kModalNone) return nullptr;
    Control* control = form_.FindControl(name);
    return control != nullptr && control->Kind() == kind ? control : nullptr;
  }

  Form& form_;
  std::exception_ptr error_;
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
    g_driver(g_context, target);
    if (target.Error()) std::rethrow_exception(target.Error());
  }
  if (modalResult_ == kModalNone) modalResult_ = kModalCancel;
  return modalResult_;
}

void Form::EndModal(int result) { modalResult_ = result; }

void SetFormDriver(FormDriver driver, void* context) {
  g_driver = driver;
  g_context = context;
}

}  // namespace platform
