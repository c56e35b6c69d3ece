// The `--path <directory>` scan of the desktop program's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::startup {

// The first value after a `--path` that names an existing directory (links
// followed), exactly as written; a rejected value is itself scanned further.
std::optional<std::string> find_startup_path(const std::vector<std::string>& args);

}  // namespace korvane::startup
