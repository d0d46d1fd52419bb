/*
 * Builds the toolkit's controls and keeps each one owned by its form, in the order it was added;
 * name look-ups and the tab sequence are both answered from that one list. A click runs the
 * button's handler before its modal result ends the run, and closing ends the run with
 * kModalCancel.
 */
#include "platform/forms.h"

#include <algorithm>

namespace platform {

Control::Control(ControlKind kind, std::u16string_view name, const Bounds& bounds, int tabOrder)
    : kind_(kind), name_(name), bounds_(bounds), tabOrder_(tabOrder) {}

Label::Label(std::u16string_view name, std::u16string_view text, const Bounds& bounds)
    : Control(ControlKind::Label, name, bounds, kNoTabStop) {
  // The text goes in through SetText, once the base Control has been built.
  SetText(text);
}

Edit::Edit(std::u16string_view name, const Bounds& bounds, int tabOrder)
    : Control(ControlKind::Edit, name, bounds, tabOrder) {}

Button::Button(std::u16string_view name, std::u16string_view text, const Bounds& bounds, int tabOrder,
               int modalResult)
    : Control(ControlKind::Button, name, bounds, tabOrder), modalResult_(modalResult) {
  SetText(text);
}

Label& Form::AddLabel(std::u16string_view name, std::u16string_view text, const Bounds& bounds) {
  // The control lives on the heap and the vector holds only its unique_ptr, so the reference
  // handed back stays valid when later additions make the vector grow.
  auto label = std::make_unique<Label>(name, text, bounds);
  Label& added = *label;
  controls_.push_back(std::move(label));
  return added;
}

Edit& Form::AddEdit(std::u16string_view name, const Bounds& bounds, int tabOrder) {
  auto edit = std::make_unique<Edit>(name, bounds, tabOrder);
  Edit& added = *edit;
  controls_.push_back(std::move(edit));
  return added;
}

Button& Form::AddButton(std::u16string_view name, std::u16string_view text, const Bounds& bounds, int tabOrder,
                        int modalResult) {
  auto button = std::make_unique<Button>(name, text, bounds, tabOrder, modalResult);
  Button& added = *button;
  controls_.push_back(std::move(button));
  return added;
}

// A linear search in the order added: with duplicate names the first control wins, and a missing
// name gives null.
const Control* Form::FindControl(std::u16string_view name) const {
  for (const auto& control : controls_) {
    if (control->Name() == name) return control.get();
  }
  return nullptr;
}

Control* Form::FindControl(std::u16string_view name) {
  // Forwards to the const search so that both overloads share one loop.
  return const_cast<Control*>(static_cast<const Form&>(*this).FindControl(name));
}

std::vector<Control*> Form::TabSequence() const {
  std::vector<Control*> stops;
  for (const auto& control : controls_) {
    if (control->TabOrder() != kNoTabStop) stops.push_back(control.get());
  }
  // stable_sort keeps controls with equal TabOrder in the order they were added: A(1), B(0), C(1)
  // give B, A, C.
  std::stable_sort(stops.begin(), stops.end(),
                   [](const Control* a, const Control* b) { return a->TabOrder() < b->TabOrder(); });
  return stops;
}

void Form::Click(Button& button) {
  // OnClick may be empty. A button whose result is kModalNone only runs its handler, and the modal
  // run goes on.
  if (button.OnClick) button.OnClick();
  if (button.ModalResult() != kModalNone) EndModal(button.ModalResult());
}

void Form::Close() { EndModal(kModalCancel); }

}  // namespace platform
