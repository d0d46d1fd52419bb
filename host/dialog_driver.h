// Plays the person at the screen for a plug-in's dialogs, so that tests and unattended runs can edit
// actions: it reads what a dialog shows, types into its edit boxes, presses its buttons or closes it, and
// takes its picture.
//
// Linux hands the handler the plug-in's headless dialogs through the plug-in's test hook, during the edit
// call. Windows watches for the real dialog windows from a thread of its own (the dialog's modal loop blocks
// the thread that called the plug-in) and operates them with window messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TSharedLibrary;
}

struct DialogRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const DialogRect&, const DialogRect&) = default;
};

// Texts are UTF-8.
struct DialogControl {
  std::string name;  // the control's name in its dialog ("Edit1")
  std::string kind;  // "label", "edit" or "button"
  std::string text;
  DialogRect bounds;  // in the dialog's client area
  std::string fontName;
  int fontHeight = 0;
};

struct DialogSnapshot {
  std::string className;
  std::string name;  // the dialog's own name ("MBoxForm")
  std::string caption;
  std::string border;  // "sizeable" or "dialog"
  DialogRect window;   // the whole window, frame included, on the screen
  int clientWidth = 0;
  int clientHeight = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  std::string fontName;
  int fontHeight = 0;
  std::vector<DialogControl> controls;
  // The names of the controls in the order the Tab key visits them, from the first.
  std::vector<std::string> tabSequence;

  const DialogControl* Find(std::string_view controlName) const;
};

// A picture of a whole dialog window, 8-bit RGB, top row first.
struct DialogPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  // 0xRRGGBB.
  std::uint32_t Pixel(int x, int y) const;
};

// Writes the picture as a PNG file; throws HostError when the file cannot be written.
void SavePng(const DialogPicture& picture, const std::string& path);

// One dialog while it is shown. Operations on a control that the dialog does not have throw HostError.
class ShownDialog {
 public:
  enum class CloseBy { CloseBox, SystemMenu };

  virtual ~ShownDialog() = default;
  virtual DialogSnapshot Read() = 0;
  // Replaces the edit box's whole text, as typing over a selection does.
  virtual void Type(std::string_view editName, std::string_view text) = 0;
  virtual void Click(std::string_view buttonName) = 0;
  virtual void Close(CloseBy how = CloseBy::CloseBox) = 0;
  // Null where dialogs have no pixels (Linux).
  virtual std::optional<DialogPicture> TakePicture() = 0;
  // The dialog's window (an HWND) on Windows, for checks that need the window itself; null on Linux.
  virtual void* NativeWindow() = 0;
};

class DialogDriver {
 public:
  // Called once for each dialog the plug-in shows. A dialog that the handler leaves open is closed when it
  // returns, as if the person had closed it.
  using Handler = std::function<void(ShownDialog&)>;

  DialogDriver(const platform::TSharedLibrary& plugin, Handler handler);
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // Stops driving; waits for a handler that is still at work, so that what it did is all visible afterwards.
  void Stop();

  // Dialogs handled so far, and what their handlers threw (a handler that throws leaves its dialog closed).
  int Handled() const;
  std::vector<std::string> Errors() const;

 private:
  struct Watcher;
  void Handle(ShownDialog& dialog);

  const platform::TSharedLibrary& plugin_;
  Handler handler_;
  mutable std::mutex mutex_;
  int handled_ = 0;
  std::vector<std::string> errors_;
  std::unique_ptr<Watcher> watcher_;
};
