// What only real windows show of the parameter dialogs: the host's windows disabled while a dialog runs,
// Tab, Enter and Escape through the dialog manager, and what the dialogs look like.
#if defined(_WIN32)

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "dialog_fixture.h"

namespace {

std::string FocusedControl(HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) || info.hwndFocus == nullptr) return {};
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(info.hwndFocus, L"Quillet.Control")));
  wchar_t name[64] = {};
  const UINT length = GlobalGetAtomNameW(atom, name, 64);
  return std::string(name, name + length);
}

// Posted keys reach the dialog in order, so once the focus has moved for the last key, the keys posted before
// it have been handled too.
std::string FocusAfter(HWND dialog, const std::string& before) {
  for (int waited = 0; waited < 2000; waited += 10) {
    const std::string now = FocusedControl(dialog);
    if (!now.empty() && now != before) return now;
    Sleep(10);
  }
  return FocusedControl(dialog);
}

void PostKey(HWND dialog, WPARAM key) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
  PostMessageW(info.hwndFocus, WM_KEYDOWN, key, 1);
  PostMessageW(info.hwndFocus, WM_KEYUP, key, 1 | 3u << 30);
}

using WindowsDialogs = DialogTest;

TEST_F(WindowsDialogs, TheHostsWindowsAreDisabledWhileADialogRuns) {
  HWND hostWindow = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 400, 200, 100,
                                    nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hostWindow, nullptr);
  SetActiveWindow(hostWindow);
  ParameterSlots slots({"{}", "r"});
  BOOL enabledMeanwhile = TRUE;
  HWND owner = nullptr;
  EXPECT_TRUE(EditWith(3, slots, [&](ShownDialog& dialog) {
    enabledMeanwhile = IsWindowEnabled(hostWindow);
    owner = GetWindow(static_cast<HWND>(dialog.NativeWindow()), GW_OWNER);
    dialog.Click("Button1");
  }));
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_EQ(owner, hostWindow);
  EXPECT_TRUE(IsWindowEnabled(hostWindow));
  DestroyWindow(hostWindow);
}

TEST_F(WindowsDialogs, TabFollowsTheTabOrderWhileEnterAndEscapeCloseNothing) {
  ParameterSlots slots({"{}", "f", "r"});
  std::vector<std::string> visited;
  bool openAfterKeys = false;
  EXPECT_TRUE(EditWith(4, slots, [&](ShownDialog& dialog) {
    HWND window = static_cast<HWND>(dialog.NativeWindow());
    // The driver may see the window before the dialog has put the focus into its first box.
    visited.push_back(FocusAfter(window, ""));
    // The dialogs have neither a default nor a cancel button.
    PostKey(window, VK_RETURN);
    PostKey(window, VK_ESCAPE);
    for (int tab = 0; tab < 4; ++tab) {
      PostKey(window, VK_TAB);
      visited.push_back(FocusAfter(window, visited.back()));
    }
    openAfterKeys = IsWindowVisible(window) != FALSE;
    dialog.Click("Button1");
  }));
  EXPECT_THAT(visited, ::testing::ElementsAre("Edit1", "Button1", "Edit3", "Edit2", "Edit1"));
  EXPECT_TRUE(openAfterKeys);
}

// Each dialog as the author sees it, filled in; scripts/dialog-pictures copies these into docs/ (those at 96
// pixels per inch; the run at another density keeps its own beside them).
TEST_F(WindowsDialogs, PicturesShowTheButtonFaceBackgroundTheBoxesAndTheirTexts) {
  struct Case {
    std::int32_t number;
    const char* file;
    std::vector<std::optional<std::string>> parameters;
  };
  const Case cases[] = {
      {2, "dialog-jx_parse.png", {"{\"a\":[10,20]}", "a", "1", "element"}},
      {3, "dialog-jx_stringfy.png", {"He said \"hi\"", "literal"}},
      {4, "dialog-jx_parsobj.png", {"{\"name\":\"Ada\"}", "name", "who"}},
  };
  const int density = ExpectedDialogDensity();
  const std::filesystem::path folder =
      std::filesystem::path(QUILLET_BIN_DIR) /
      (density == 96 ? std::string("dialog-pictures") : "dialog-pictures-" + std::to_string(density) + "dpi");
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ParameterSlots slots(c.parameters);
    std::optional<DialogPicture> picture;
    DialogSnapshot shown;
    POINT clientOrigin{0, 0};
    EditWith(c.number, slots, [&](ShownDialog& dialog) {
      shown = dialog.Read();
      ClientToScreen(static_cast<HWND>(dialog.NativeWindow()), &clientOrigin);
      picture = dialog.TakePicture();
      dialog.Close();
    });
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, shown.window.width);
    EXPECT_EQ(picture->height, shown.window.height);
    const int dx = clientOrigin.x - shown.window.left;
    const int dy = clientOrigin.y - shown.window.top;
    const auto colour = [](int index) {
      const COLORREF rgb = GetSysColor(index);
      return static_cast<std::uint32_t>(GetRValue(rgb)) << 16 | static_cast<std::uint32_t>(GetGValue(rgb)) << 8 |
             GetBValue(rgb);
    };
    // A corner of the client area, which no control covers, and the inside of the first edit box.
    EXPECT_EQ(picture->Pixel(dx + 3, dy + shown.clientHeight - 3), colour(COLOR_BTNFACE));
    const DialogRect edit = shown.Find("Edit1")->bounds;
    EXPECT_EQ(picture->Pixel(dx + edit.left + edit.width - 4, dy + edit.top + edit.height / 2), colour(COLOR_WINDOW));
    // Text is drawn: the OK button's face holds dark pixels (smoothed fonts blend the text colour).
    const DialogRect button = shown.Find("Button1")->bounds;
    int textPixels = 0;
    for (int y = button.top + 4; y < button.top + button.height - 4; ++y) {
      for (int x = button.left + 4; x < button.left + button.width - 4; ++x) {
        const std::uint32_t pixel = picture->Pixel(dx + x, dy + y);
        textPixels += (pixel >> 16 & 0xFF) < 0x80 && (pixel >> 8 & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80 ? 1 : 0;
      }
    }
    EXPECT_GT(textPixels, 10);

    const std::filesystem::path file = folder / c.file;
    SavePng(*picture, file.string());
    std::ifstream saved(file, std::ios::binary);
    char signature[8] = {};
    saved.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1A\n");
  }
}

}  // namespace

#endif
