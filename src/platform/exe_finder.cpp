// POSIX search of PATH. Windows would add the PATHEXT extensions that begin
// with a dot; POSIX programs carry no extension.
#include "platform/exe_finder.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {
namespace fs = std::filesystem;

// Links are followed, so a link to a program counts. The regular-file test keeps out folders,
// whose execute bit only means they may be entered.
bool is_executable_file(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> find_executable_in(std::string_view name, std::string_view search_path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    const fs::path direct(name);
    if (is_executable_file(direct)) return direct;
    return std::nullopt;
  }
  for (;;) {
    const std::size_t colon = search_path.find(':');
    const std::string_view folder = search_path.substr(0, colon);
    // An empty entry stands for the current folder: ":/usr/bin" tries "./<name>" first, and an
    // empty search path tries only that.
    const fs::path candidate = (folder.empty() ? fs::path(".") : fs::path(folder)) / name;
    if (is_executable_file(candidate)) return candidate;
    // The last entry has been tried by now. Returning here also keeps npos + 1, which wraps to 0,
    // from repeating that entry forever.
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

// Unlike find_executable_in, refuses a name with a slash and skips empty and relative entries, so
// the result never depends on the current folder: "bin::/usr/bin" tries only /usr/bin.
std::optional<fs::path> find_absolute_executable_in(std::string_view name, std::string_view search_path) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  for (;;) {
    const std::size_t colon = search_path.find(':');
    const std::string_view folder = search_path.substr(0, colon);
    if (folder.starts_with('/')) {
      const fs::path candidate = fs::path(folder) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

std::optional<fs::path> find_absolute_executable(std::string_view name) {
  const char* path = std::getenv("PATH");
  // A PATH that is set but empty does not get the default list; it finds nothing here, while
  // find_executable then looks in the current folder.
  return find_absolute_executable_in(name, path != nullptr ? path : "/bin:/usr/bin");
}

std::optional<fs::path> find_executable(std::string_view name) {
  const char* path = std::getenv("PATH");
  // Without PATH, execvp's default search list.
  return find_executable_in(name, path != nullptr ? path : "/bin:/usr/bin");
}

}  // namespace korvane::platform
