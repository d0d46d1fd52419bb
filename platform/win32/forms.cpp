// Forms as real Win32 windows. The window exists only during ShowModal; before and after it the controls
// keep their texts themselves.
#include <windows.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/forms.h"

namespace platform {
namespace {

// Control ids start above IDOK and IDCANCEL, which the dialog manager sends for Enter and Escape: the forms
// have no default and no cancel button, so those keys must not find one.
constexpr int kFirstControlId = 100;

// Window properties through which automation and tests find a form and its controls by name: each holds a
// global atom of the name.
constexpr const wchar_t* kFormNameProperty = L"Quillet.Form";
constexpr const wchar_t* kControlNameProperty = L"Quillet.Control";

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  return std::u16string(text.begin(), text.begin() + std::max(copied, 0));
}

// The module this code is linked into (the plug-in, not the host's program), which owns the window classes.
HINSTANCE ThisModule() {
  static const char marker = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&marker), &module);
  return module;
}

void MarkWithName(HWND window, const wchar_t* property, std::u16string_view name) {
  const ATOM atom = GlobalAddAtomW(Wide(name).c_str());
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a window property holds a handle-sized number, here the atom.
  if (atom != 0) SetPropW(window, property, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

void RemoveName(HWND window, const wchar_t* property) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(RemovePropW(window, property)));
  if (atom != 0) GlobalDeleteAtom(atom);
}

struct ThreadWindows {
  HWND except;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM param) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): EnumThreadWindows hands back the address given as its LPARAM.
  auto* scan = reinterpret_cast<ThreadWindows*>(param);
  if (window != scan->except && IsWindowVisible(window) && IsWindowEnabled(window)) scan->found.push_back(window);
  return TRUE;
}

// The forms are designed at 96 pixels per inch, the density at which Windows draws for a program that does not
// declare itself DPI-aware (Windows then scales the program's windows itself).
constexpr int kDesignDensity = USER_DEFAULT_SCREEN_DPI;

template <typename Function>
Function User32Function(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The pixels per inch the form is drawn at: the owner window's own density where the system tells it per window
// (Windows 10 1607 and later: a host aware of each monitor's density gets that of the owner's monitor), the
// screen's otherwise. A host that Windows scales itself is told 96 either way.
int DensityFor(HWND owner) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (owner != nullptr && getDpiForWindow != nullptr) {
    const UINT density = getDpiForWindow(owner);
    if (density != 0) return static_cast<int>(density);
  }
  HDC screen = GetDC(nullptr);
  const int density = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return density > 0 ? density : kDesignDensity;
}

// A length designed at 96 pixels per inch, at the given density, rounded as the desktop toolkits round it.
int Scaled(int designed, int density) { return MulDiv(designed, density, kDesignDensity); }

// The frame around a client area at the density (its borders and caption grow with it); the system's own
// metrics where it cannot say it for a density other than its own.
void AdjustFrame(RECT& frame, DWORD style, DWORD exStyle, int density) {
  using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
  if (adjustForDpi != nullptr && adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(density))) return;
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
}

}  // namespace

struct Form::Native {
  HWND handle = nullptr;
  HFONT font = nullptr;
  // The control that had the focus when the form was last deactivated; it gets it back on activation.
  HWND focus = nullptr;
  // A click handler's error, kept until the window is gone: it must not unwind through the system's code.
  std::exception_ptr error;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  Button* ButtonOf(Form& form, HWND window) const;
};

Button* Form::Native::ButtonOf(Form& form, HWND window) const {
  if (window == nullptr) return nullptr;
  for (const auto& control : form.controls_) {
    if (control->window_ == window && control->Kind() == ControlKind::Button) return static_cast<Button*>(control.get());
  }
  return nullptr;
}

LRESULT CALLBACK Form::Native::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_NCCREATE's LPARAM is the address of the creation data.
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the window's user data is the form's address, stored above.
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  Native& native = *form->native_;

  switch (message) {
    case WM_COMMAND: {
      // A button's own click names the button. The dialog manager's Enter names none (there is no default
      // button); it presses the button that has the focus, if any, and does nothing in an edit box.
      // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_COMMAND's LPARAM is the control's window handle.
      HWND from = reinterpret_cast<HWND>(lParam);
      Button* button = nullptr;
      if (from != nullptr && HIWORD(wParam) == BN_CLICKED) {
        button = native.ButtonOf(*form, from);
      } else if (from == nullptr && LOWORD(wParam) == IDOK) {
        button = native.ButtonOf(*form, GetFocus());
      }
      if (button != nullptr && form->modalResult_ == kModalNone) {
        try {
          form->Click(*button);
        } catch (...) {
          native.error = std::current_exception();
          form->Close();
        }
      }
      return 0;
    }
    case WM_CLOSE:
      // A close that arrives after a button has ended the run does not undo its result.
      if (form->modalResult_ == kModalNone) form->Close();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(native.font);
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) native.focus = focus;
      } else if (native.focus != nullptr && IsWindow(native.focus)) {
        SetFocus(native.focus);
        return 0;
      }
      break;
    case WM_DESTROY:
      // The children still exist here: keep what was typed, then let go of the windows.
      for (const auto& control : form->controls_) {
        if (control->window_ == nullptr) continue;
        HWND child = static_cast<HWND>(control->window_);
        control->text_ = WindowText(child);
        RemoveName(child, kControlNameProperty);
        control->window_ = nullptr;
      }
      RemoveName(window, kFormNameProperty);
      if (form->modalResult_ == kModalNone) {
        // Destroyed from outside during the run: it ends as closed, and the loop must wake up to see it.
        form->modalResult_ = kModalCancel;
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
      }
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      native.handle = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::u16string Control::GetText() const {
  return window_ != nullptr ? WindowText(static_cast<HWND>(window_)) : text_;
}

void Control::SetText(std::u16string_view text) {
  text_ = text;
  if (window_ != nullptr) SetWindowTextW(static_cast<HWND>(window_), Wide(text).c_str());
}

Form::Form(std::u16string_view className, std::u16string_view name)
    : className_(className), name_(name), native_(std::make_unique<Native>()) {}

Form::~Form() = default;

namespace {

DWORD StyleOf(FormBorderStyle border) {
  return border == FormBorderStyle::Dialog ? WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
                                           : WS_OVERLAPPEDWINDOW;
}

DWORD ExStyleOf(FormBorderStyle border) {
  const DWORD common = WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
  return border == FormBorderStyle::Dialog ? common | WS_EX_DLGMODALFRAME : common;
}

// Everything a modal run sets up, undone in reverse when it ends, also by an error.
class ModalRun {
 public:
  ModalRun(const std::wstring& className, HINSTANCE instance, WNDPROC procedure)
      : className_(className), instance_(instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className_.c_str();
    // A class of that name already registered by this module (a form of the same class shown from inside
    // another's modal run) serves as well; the run that registered it unregisters it.
    if (RegisterClassExW(&windowClass) != 0) {
      registered_ = true;
    } else if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::runtime_error("cannot register the form's window class");
    }
  }

  ~ModalRun() { End(); }
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

  void SetWindow(HWND window) { window_ = window; }
  void SetFont(HFONT font) { font_ = font; }

  // As a modal dialog does: the person can use nothing else of the host's until the form is closed.
  void DisableThreadWindows() {
    ThreadWindows scan{window_, {}};
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow, reinterpret_cast<LPARAM>(&scan));
    for (HWND window : scan.found) {
      EnableWindow(window, FALSE);
      disabled_.push_back(window);
    }
  }

  void End() {
    // The host's windows come back before the form goes, so that activation returns to them and not to
    // another application's window.
    for (HWND window : disabled_) {
      if (IsWindow(window)) EnableWindow(window, TRUE);
    }
    disabled_.clear();
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    if (font_ != nullptr) DeleteObject(font_);
    font_ = nullptr;
    if (registered_) UnregisterClassW(className_.c_str(), instance_);
    registered_ = false;
  }

 private:
  std::wstring className_;
  HINSTANCE instance_;
  bool registered_ = false;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::vector<HWND> disabled_;
};

}  // namespace

int Form::ShowModal() {
  modalResult_ = kModalNone;
  native_->error = nullptr;
  native_->focus = nullptr;

  HINSTANCE instance = ThisModule();
  const std::wstring className = Wide(className_);
  ModalRun run(className, instance, &Native::WindowProc);

  // Owned by the window the person was working in, so that it stays above it.
  HWND owner = GetActiveWindow();
  const int density = DensityFor(owner);

  const DWORD style = StyleOf(BorderStyle);
  const DWORD exStyle = ExStyleOf(BorderStyle);
  RECT frame{0, 0, Scaled(ClientWidth, density), Scaled(ClientHeight, density)};
  AdjustFrame(frame, style, exStyle, density);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = Scaled(Left, density);
  int y = Scaled(Top, density);
  if (Position == FormPosition::ScreenCenter) {
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }

  native_->font = CreateFontW(Scaled(Font.height, density), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                              Wide(Font.name).c_str());
  run.SetFont(native_->font);

  HWND window = CreateWindowExW(exStyle, className.c_str(), Wide(Caption).c_str(), style, x, y, width, height, owner,
                                nullptr, instance, this);
  if (window == nullptr) throw std::runtime_error("cannot create the form's window");
  native_->handle = window;
  run.SetWindow(window);

  // Children are created in tab order: the dialog manager's Tab follows creation order. Labels take no part.
  std::vector<Control*> creationOrder = TabSequence();
  for (const auto& control : controls_) {
    if (control->TabOrder() == kNoTabStop) creationOrder.push_back(control.get());
  }
  for (Control* control : creationOrder) {
    const auto index = std::find_if(controls_.begin(), controls_.end(),
                                    [control](const auto& owned) { return owned.get() == control; }) -
                       controls_.begin();
    const wchar_t* windowClass = L"STATIC";
    DWORD controlStyle = WS_CHILD | WS_VISIBLE;
    DWORD controlExStyle = 0;
    switch (control->Kind()) {
      case ControlKind::Label:
        // One line, clipped at the label's right edge: a wider substitute font must not wrap words away.
        controlStyle |= SS_LEFTNOWORDWRAP;
        break;
      case ControlKind::Edit:
        windowClass = L"EDIT";
        controlStyle |= WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT;
        controlExStyle = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::Button:
        windowClass = L"BUTTON";
        controlStyle |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
    }
    const Bounds& bounds = control->GetBounds();
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a child window's menu handle is its control identifier.
    const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index));
    HWND child = CreateWindowExW(controlExStyle, windowClass, Wide(control->text_).c_str(), controlStyle,
                                 Scaled(bounds.left, density), Scaled(bounds.top, density),
                                 Scaled(bounds.width, density), Scaled(bounds.height, density), window,
                                 id, instance, nullptr);
    if (child == nullptr) throw std::runtime_error("cannot create a control of the form");
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(native_->font), FALSE);
    MarkWithName(child, kControlNameProperty, control->Name());
    control->window_ = child;
  }
  MarkWithName(window, kFormNameProperty, name_);

  const std::vector<Control*> stops = TabSequence();
  if (!stops.empty()) native_->focus = static_cast<HWND>(stops.front()->window_);

  run.DisableThreadWindows();
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  if (native_->focus != nullptr) {
    SetFocus(native_->focus);
    // An edit box that receives the focus shows its whole text selected, as when Tab reaches it.
    SendMessageW(native_->focus, EM_SETSEL, 0, -1);
  }

  while (modalResult_ == kModalNone) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The application is quitting: end as closed and leave the quit for the host's own loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      modalResult_ = kModalCancel;
      break;
    }
    if (got == -1) {
      modalResult_ = kModalCancel;
      break;
    }
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // Re-enables the host's windows and destroys the form's window; the controls keep their texts.
  run.End();
  native_->font = nullptr;
  if (native_->error) std::rethrow_exception(native_->error);
  return modalResult_;
}

void Form::EndModal(int result) {
  modalResult_ = result;
  // The result may have been set inside a sent message, which does not wake GetMessage.
  if (native_->handle != nullptr) PostMessageW(native_->handle, WM_NULL, 0, 0);
}

void SetFormDriver(QuilletFormDriver, void*) {}

}  // namespace platform
