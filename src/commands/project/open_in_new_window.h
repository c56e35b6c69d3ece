// A folder opened in a second, independent instance of the program.
#pragma once

#include <string>

#include "base/result.h"

namespace korvane::commands::project {

// Starts this program again with "--path" and the folder and returns once it runs:
// "Directory does not exist: {path}", "Failed to get current executable: {e}",
// "Failed to spawn new window: {e}".
Result<void> open_in_new_window(const std::string& path);

}  // namespace korvane::commands::project
