// The decimal separator of the process's number format, which follows the user's locale. It is read once
// when the library starts, as the host's own runtime does; changing the locale later does not move it.
#pragma once

namespace platform {

// The separator read at start (or the one a test has set).
char16_t DecimalSeparator() noexcept;

// Test hook: makes DecimalSeparator() answer `separator` from now on.
void SetDecimalSeparatorForTesting(char16_t separator) noexcept;

// Reads the user's setting afresh (Windows: the user locale; Linux: the LC_NUMERIC locale that the
// environment names). Never changes the process's locale. Falls back to '.' when nothing can be read.
char16_t ReadSystemDecimalSeparator() noexcept;

}  // namespace platform
