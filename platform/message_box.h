// The modal message box that tells the person at the screen what went wrong. Run operations report
// their failures here and nowhere else.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Windows: a real modal box with an OK button, owned by the active window. Linux: the text goes to standard
// error, or to the handler below when one is set.
void ShowMessageBox(std::u16string_view text);

// Replaces where Linux's message boxes go (null restores standard error); Windows ignores it, since its
// boxes are real windows that tests find and dismiss.
using MessageBoxHandler = void (*)(void* context, const char16_t* text, std::size_t length);
void SetMessageBoxHandler(MessageBoxHandler handler, void* context);

}  // namespace platform
