// A small form toolkit for the plug-in's parameter dialogs: forms with labels, single-line edit boxes and
// buttons whose modal result ends the form's modal run.
//
// Windows shows real windows. Linux has no screen to show them on, so a modal run there hands the form to a
// driver that a test sets (SetFormDriver); with no driver the run ends as if the person had closed the form.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form_driver.h"

namespace platform {

// Modal results, numbered as the dialogs' callers expect: a button's result 1 is the confirmation.
inline constexpr int kModalNone = 0;
inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;  // what closing the form (close box, system menu) ends with

enum class FormBorderStyle {
  Sizeable,  // the toolkit's default: an ordinary resizable window with minimise and maximise boxes
  Dialog,    // a fixed-size dialog frame with a caption and a close box only
};

enum class FormPosition {
  Designed,      // the toolkit's default: the form's own Left and Top, in screen pixels
  ScreenCenter,  // centred on the primary screen; Left and Top are ignored
};

struct FontSpec {
  std::u16string name;
  int height = -11;  // as a LOGFONT height: negative is the character height in pixels
};

// A rectangle in the form's client area, in pixels.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

enum class ControlKind { Label, Edit, Button };

inline constexpr int kNoTabStop = -1;

class Form;

class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  ControlKind Kind() const { return kind_; }
  const std::u16string& Name() const { return name_; }
  const Bounds& GetBounds() const { return bounds_; }
  // Position among the form's tab stops, 0 first; labels have none (kNoTabStop).
  int TabOrder() const { return tabOrder_; }

  // While the form is shown these go to the live control, so they see what the person typed.
  std::u16string GetText() const;
  void SetText(std::u16string_view text);

 protected:
  Control(ControlKind kind, std::u16string_view name, const Bounds& bounds, int tabOrder);

 private:
  friend class Form;
  ControlKind kind_;
  std::u16string name_;
  Bounds bounds_;
  int tabOrder_;
  std::u16string text_;
  void* window_ = nullptr;  // the control's native window while the form is shown (Windows only)
};

class Label : public Control {
 public:
  Label(std::u16string_view name, std::u16string_view text, const Bounds& bounds);
};

class Edit : public Control {
 public:
  Edit(std::u16string_view name, const Bounds& bounds, int tabOrder);
};

class Button : public Control {
 public:
  Button(std::u16string_view name, std::u16string_view text, const Bounds& bounds, int tabOrder, int modalResult);

  int ModalResult() const { return modalResult_; }
  // Runs before the button's modal result, if any, ends the modal run.
  std::function<void()> OnClick;

 private:
  int modalResult_;
};

class Form {
 public:
  // className names the window class (and what a driver sees); name is the form's own name.
  Form(std::u16string_view className, std::u16string_view name);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  virtual ~Form();

  const std::u16string& ClassName() const { return className_; }
  const std::u16string& Name() const { return name_; }

  std::u16string Caption;
  int Left = 0;
  int Top = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  FormBorderStyle BorderStyle = FormBorderStyle::Sizeable;
  FormPosition Position = FormPosition::Designed;
  FontSpec Font{u"Tahoma", -11};

  // The form owns its controls; the references stay valid for the form's life.
  Label& AddLabel(std::u16string_view name, std::u16string_view text, const Bounds& bounds);
  Edit& AddEdit(std::u16string_view name, const Bounds& bounds, int tabOrder);
  Button& AddButton(std::u16string_view name, std::u16string_view text, const Bounds& bounds, int tabOrder,
                    int modalResult);

  // In the order they were added.
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  const Control* FindControl(std::u16string_view name) const;
  Control* FindControl(std::u16string_view name);
  // The tab stops, ordered by TabOrder.
  std::vector<Control*> TabSequence() const;

  // Shows the form, waits until a button's modal result or a close ends it, and returns that result
  // (kModalCancel when it was closed). Edit boxes keep their texts afterwards.
  int ShowModal();
  int ModalResult() const { return modalResult_; }

  // Presses the button as a click would: its OnClick first, then its modal result, if any, ends the run.
  void Click(Button& button);
  // Ends the modal run as the close box does.
  void Close();

 private:
  struct Native;
  void EndModal(int result);

  std::u16string className_;
  std::u16string name_;
  std::vector<std::unique_ptr<Control>> controls_;
  int modalResult_ = kModalNone;
  std::unique_ptr<Native> native_;
};

// Linux only: the driver of every later modal run (platform/form_driver.h); null removes it. Windows ignores
// it: its forms are real windows.
void SetFormDriver(QuilletFormDriver driver, void* context);

// The screen a headless form is centred on, so that the position rules give the same answer everywhere.
inline constexpr int kHeadlessScreenWidth = 1024;
inline constexpr int kHeadlessScreenHeight = 768;

}  // namespace platform
