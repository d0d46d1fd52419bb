/*
 * Drives the plug-in's dialogs on Windows. A background thread polls this process's visible
 * windows for ones carrying the plug-in's form property, wraps each new one in a WindowDialog and
 * passes it to Handle. WindowDialog reads the window's layout, fonts and tab order, types into
 * edits, clicks buttons, closes the window and captures it as RGB pixels, finding controls by the
 * atom names attached to them. A dialog the handler ended is given time to go away, and any still
 * open is then sent WM_CLOSE. Stop, also called by the destructor, sets the shared atomic flag and
 * joins the thread.
 */
#include "host/dialog_driver.h"

#include <windows.h>

#include <atomic>
#include <set>
#include <thread>

#include "host/host_error.h"
#include "host/win32/process_windows.h"
#include "unicode/utf8.h"

namespace {

// The plug-in marks its dialog windows and their controls with global atoms of their names.
constexpr const wchar_t* kFormNameProperty = L"Quillet.Form";
constexpr const wchar_t* kControlNameProperty = L"Quillet.Control";

// The interval between polls, both for new dialogs and while waiting for one to close: 5000 / 10
// gives at most 500 waits.
constexpr DWORD kPollMilliseconds = 10;
// How long a dialog may take to go away after the handler pressed its button or closed it.
constexpr DWORD kClosingMilliseconds = 5000;

// The cast relies on wchar_t being 16 bits on Windows, so a wide buffer is UTF-16.
std::string Narrow(const wchar_t* text, std::size_t length) {
  return unicode::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::wstring Widen(std::string_view text) {
  const std::u16string wide = unicode::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra slot holds the terminator GetWindowTextW writes; only the count actually copied is
  // kept, so a failing call gives an empty text.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  return Narrow(text.data(), static_cast<std::size_t>(std::max(copied, 0)));
}

std::string ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  // GetClassNameW returns 0 on failure, which gives an empty name.
  const int length = GetClassNameW(window, name, 256);
  return Narrow(name, static_cast<std::size_t>(std::max(length, 0)));
}

std::string NameOf(HWND window, const wchar_t* property) {
  // The property holds an atom number in its handle value; a window without the property gives 0
  // and so an empty name.
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, property)));
  if (atom == 0) return {};
  wchar_t name[256] = {};
  // GlobalGetAtomNameW returns the number of characters copied, 0 on failure, so the name is cut
  // to that length.
  const UINT length = GlobalGetAtomNameW(atom, name, 256);
  return Narrow(name, length);
}

std::string KindOf(HWND control) {
  std::string className = ClassNameOf(control);  // not const: moved out as the result
  // lstrcmpiA ignores case, so EDIT and edit both count as an edit; any other class is reported
  // under its own name.
  if (lstrcmpiA(className.c_str(), "Static") == 0) return "label";
  if (lstrcmpiA(className.c_str(), "Edit") == 0) return "edit";
  if (lstrcmpiA(className.c_str(), "Button") == 0) return "button";
  return className;
}

void ReadFont(HWND window, std::string& name, int& height) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_GETFONT answers with the font's handle as its result.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  // The name and the height are left as they were when the window has no font set or its
  // description cannot be read.
  if (font == nullptr || GetObjectW(font, sizeof(description), &description) == 0) return;
  // lfFaceName is a fixed array that may lack a terminator, so its length is bounded by
  // LF_FACESIZE.
  name = Narrow(description.lfFaceName, wcsnlen(description.lfFaceName, LF_FACESIZE));
  height = description.lfHeight;
}

// A plug-in dialog window as the watcher thread sees it; ended_ records that the handler clicked a
// button or closed it, so the watcher waits for the window to go.
class WindowDialog final : public ShownDialog {
 public:
  explicit WindowDialog(HWND window) : window_(window) {}

  DialogSnapshot Read() override {
    DialogSnapshot snapshot;
    snapshot.className = ClassNameOf(window_);
    snapshot.name = NameOf(window_, kFormNameProperty);
    snapshot.caption = WindowText(window_);
    const auto style = static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE));
    // A thick frame is checked first, so a window with both styles is reported as sizeable.
    if ((style & WS_THICKFRAME) != 0) {
      snapshot.border = "sizeable";
    } else if ((exStyle & WS_EX_DLGMODALFRAME) != 0) {
      snapshot.border = "dialog";
    } else {
      snapshot.border = "other";
    }
    RECT outer{};
    GetWindowRect(window_, &outer);
    snapshot.window = {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
    RECT client{};
    GetClientRect(window_, &client);
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    snapshot.clientWidth = client.right;
    snapshot.clientHeight = client.bottom;
    snapshot.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    snapshot.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ReadFont(window_, snapshot.fontName, snapshot.fontHeight);

    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      DialogControl control;
      control.name = NameOf(child, kControlNameProperty);
      control.kind = KindOf(child);
      control.text = WindowText(child);
      RECT bounds{};
      GetWindowRect(child, &bounds);
      // Maps the two screen corners into the dialog's client coordinates, so the bounds are
      // relative to the client area.
      MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&bounds), 2);
      control.bounds = {bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
      ReadFont(child, control.fontName, control.fontHeight);
      snapshot.controls.push_back(control);
    }

    // As the dialog manager moves the focus on Tab.
    HWND first = GetNextDlgTabItem(window_, nullptr, FALSE);
    // The size bound ends the walk if the tab order never returns to its first stop, after at most
    // one more entry than there are controls.
    for (HWND stop = first; stop != nullptr && snapshot.tabSequence.size() <= snapshot.controls.size();) {
      snapshot.tabSequence.push_back(NameOf(stop, kControlNameProperty));
      stop = GetNextDlgTabItem(window_, stop, FALSE);
      // The tab order wraps around, so meeting the first stop again ends the sequence.
      if (stop == first) break;
    }
    return snapshot;
  }

  void Type(std::string_view editName, std::string_view text) override {
    // Throws HostError when no edit of that name exists, before anything is sent.
    HWND edit = Control(editName, "edit");
    const std::wstring wide = Widen(text);
    // Sent rather than posted, so it returns only after the dialog's thread has handled it.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }

  void Click(std::string_view buttonName) override {
    HWND button = Control(buttonName, "button");
    // Marked as ended so that the watcher waits for the window to disappear before closing it
    // itself.
    ended_ = true;
    SendMessageW(button, BM_CLICK, 0, 0);
  }

  void Close(CloseBy how) override {
    ended_ = true;
    // SystemMenu posts SC_CLOSE as the title bar's close command does; otherwise WM_CLOSE goes
    // straight to the window. Both are posted, so Close returns without waiting.
    if (how == CloseBy::SystemMenu) {
      PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      PostMessageW(window_, WM_CLOSE, 0, 0);
    }
  }

  std::optional<DialogPicture> TakePicture() override {
    // Everything painted first: the dialog's thread paints when its queue runs dry, which may not have
    // happened yet.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT outer{};
    GetWindowRect(window_, &outer);
    DialogPicture picture;
    picture.width = outer.right - outer.left;
    picture.height = outer.bottom - outer.top;
    HDC source = GetWindowDC(window_);
    HDC memory = CreateCompatibleDC(source);
    // The bitmap is made compatible with the window's DC, not the memory DC, so it has the
    // screen's colour format rather than one bit per pixel.
    HBITMAP bitmap = CreateCompatibleBitmap(source, picture.width, picture.height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const BOOL copied = BitBlt(memory, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
    // The bitmap is deselected before GetDIBits, which requires that it not be selected into a DC.
    SelectObject(memory, previous);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so the buffer is width × height × 4 bytes: a
    // 320 × 200 window takes 256000.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
    const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(picture.height), bgra.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window_, source);
    // Every GDI object is given back before this check, so the throw comes after the cleanup.
    if (!copied || rows != picture.height) throw HostError("cannot take a picture of the dialog");

    picture.rgb.reserve(bgra.size() / 4 * 3);
    // Each BGRA quadruple becomes R, G, B and the fourth byte is dropped, so 4 bytes in give 3
    // out.
    for (std::size_t at = 0; at < bgra.size(); at += 4) {
      picture.rgb.insert(picture.rgb.end(), {bgra[at + 2], bgra[at + 1], bgra[at]});
    }
    return picture;
  }

  void* NativeWindow() override { return window_; }

  bool Ended() const { return ended_; }

 private:
  // Both the atom name and the kind must match, so a label and an edit sharing a name are told
  // apart; the first child in window order wins.
  HWND Control(std::string_view name, const char* kind) {
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (NameOf(child, kControlNameProperty) == name && KindOf(child) == kind) return child;
    }
    throw HostError("the dialog has no " + std::string(kind) + " " + std::string(name));
  }

  HWND window_;
  bool ended_ = false;
};

bool IsPlugInForm(HWND window) { return GetPropW(window, kFormNameProperty) != nullptr; }

void WaitUntilGone(HWND window) {
  // Polls until the window is destroyed or 5000 ms have passed; the count adds the nominal poll
  // time, not the time actually slept.
  for (DWORD waited = 0; IsWindow(window) && waited < kClosingMilliseconds; waited += kPollMilliseconds) {
    Sleep(kPollMilliseconds);
  }
}

}  // namespace

// Shared between the driver and its thread: stop is atomic because Stop writes it while the thread
// reads it.
struct DialogDriver::Watcher {
  std::atomic<bool> stop{false};
  std::thread thread;
};

DialogDriver::DialogDriver(const platform::TSharedLibrary& plugin, Handler handler)
    : plugin_(plugin), handler_(std::move(handler)), watcher_(std::make_unique<Watcher>()) {
  // The thread captures this, so the driver must outlive it; the destructor's Stop joins it first.
  watcher_->thread = std::thread([this] {
    std::set<HWND> handled;
    while (!watcher_->stop) {
      for (HWND window : VisibleWindowsOfThisProcess(&IsPlugInForm)) {
        // handled remembers the dialogs already given to Handle, so each window is handled once
        // while it exists.
        if (handled.count(window) != 0) continue;
        handled.insert(window);
        WindowDialog dialog(window);
        Handle(dialog);
        // Waits only when the handler ended the dialog; otherwise WM_CLOSE follows at once.
        if (dialog.Ended()) WaitUntilGone(window);
        // Left open, or a button that did not end it: closed, as the person would.
        if (IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
      }
      // Windows that no longer exist are forgotten, so the set stays small and a reused handle
      // value counts as a new dialog.
      for (auto it = handled.begin(); it != handled.end();) it = IsWindow(*it) ? std::next(it) : handled.erase(it);
      Sleep(kPollMilliseconds);
    }
  });
}

// Joining here keeps the thread from running on a destroyed driver.
DialogDriver::~DialogDriver() { Stop(); }

void DialogDriver::Stop() {
  watcher_->stop = true;
  // joinable guards a second Stop, such as the destructor's after an explicit call, because a
  // joined thread is no longer joinable.
  if (watcher_->thread.joinable()) watcher_->thread.join();
}
