// Start-up project folder from the command line.
#include "startup/startup_path.h"

#include <filesystem>
#include <system_error>

namespace korvane::startup {

std::optional<std::string> find_startup_path(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--path") continue;
    std::error_code error;
    if (std::filesystem::is_directory(args[i + 1], error)) return args[i + 1];
    // Not a directory: the walk goes on with the element after `--path`.
  }
  return std::nullopt;
}

}  // namespace korvane::startup
