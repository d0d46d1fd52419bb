// Edits actions through the host while a DialogDriver plays the author at the dialog.
#pragma once

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/dialog_driver.h"
#include "plugin_fixture.h"

// The action of each dialog, and the edit box that shows each of its parameter slots, slot 0 first.
struct DialogOfAction {
  const char* action;
  std::int32_t number;
  std::vector<std::string> boxes;
};

inline const std::vector<DialogOfAction>& DialogsOfActions() {
  static const std::vector<DialogOfAction> dialogs = {
      {"jx_parse", 2, {"Edit1", "Edit2", "Edit4", "Edit3"}},
      {"jx_stringfy", 3, {"Edit1", "Edit2"}},
      {"jx_parsobj", 4, {"Edit1", "Edit2", "Edit3"}},
  };
  return dialogs;
}

// The pixels per inch the dialogs are drawn at in this run: 96, the density they are designed at, unless the
// run is told another (the win32 run in a wine prefix of another density, tests/plugin/CMakeLists.txt).
inline int ExpectedDialogDensity() {
  const char* given = std::getenv("QUILLET_EXPECT_DIALOG_DPI");
  return given != nullptr && *given != '\0' ? std::atoi(given) : 96;
}

// A length designed at 96 pixels per inch, at the run's density, rounded as Windows' MulDiv rounds: to the
// nearest, halves away from zero (-11 at 144 is -17).
inline int AtDialogDensity(int designed) {
  const long long product = static_cast<long long>(designed) * ExpectedDialogDensity();
  const long long rounded = product >= 0 ? (product + 48) / 96 : -((-product + 48) / 96);
  return static_cast<int>(rounded);
}

class DialogTest : public PluginTest {
 protected:
  // The edit call's result. The handler runs once, for the one dialog the call shows.
  bool EditWith(std::int32_t number, ParameterSlots& slots, DialogDriver::Handler handler) {
    DialogDriver driver(host_->Library(), std::move(handler));
    const bool result = host_->Edit(number, slots);
    driver.Stop();
    EXPECT_EQ(driver.Handled(), 1) << "dialogs shown by action " << number;
    EXPECT_THAT(driver.Errors(), ::testing::IsEmpty()) << "action " << number;
    return result;
  }

  // Reads what the dialog shows, then presses OK.
  bool EditAndConfirm(std::int32_t number, ParameterSlots& slots, DialogSnapshot& shown) {
    return EditWith(number, slots, [&shown](ShownDialog& dialog) {
      shown = dialog.Read();
      dialog.Click("Button1");
    });
  }
};
