// What the plug-in keeps between actions in the build that runs this program, and whether what it drops goes
// back to the system: measured on the process's own memory (Windows: its committed private bytes; Linux: its
// resident size), around actions on a text of about 50 MB of records, through the plug-in's exports.
#pragma once

#include <string>

// Lines "memory kept/records/<what> VALUE": per byte of the text, what the process holds more after a first
// jx_parsobj and after a jx_parse of the same text; and, in megabytes, how far above its size before the text
// was read the process stays once jx_init and a jx_parsobj of another text have dropped everything of it.
void PrintKeptMemory(const std::string& pluginPath);
