// Where the running program's file really is, links resolved, so that files installed beside it are found
// however it was started (from PATH, through a link, from another folder).
#pragma once

#include <filesystem>

// Throws HostError when the system cannot tell.
std::filesystem::path ExecutablePath();
