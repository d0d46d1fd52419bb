/*
 * Reads the time-limit setting from the environment and writes one warning to notes when it is set
 * but WholeSecondsOf rejects it.
 */
#include "host/script_time_limit_warning.h"

#include <string>

#include "engine/script_time_limit_setting.h"
#include "host/one_line_text.h"
#include "platform/environment.h"

void WarnOfScriptTimeLimitSetting(std::ostream& notes) {
  const std::optional<std::string> setting = platform::ReadEnvironmentVariable(kScriptTimeLimitVariable);
  if (!setting || WholeSecondsOf(*setting)) return;
  // The value is escaped so that one holding line breaks stays on the warning's single line.
  notes << "quillet-host: warning: " << kScriptTimeLimitVariable << " is '" << EscapedOnOneLine(*setting)
        << "', not a whole number of seconds, so the limit is " << kDefaultScriptTimeLimitSeconds << " seconds\n";
  notes.flush();
}
