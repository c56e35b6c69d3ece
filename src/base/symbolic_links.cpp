// The walk down a path by its own entries, never through a link.
#include "base/symbolic_links.h"

#include <system_error>

namespace korvane {

namespace fs = std::filesystem;

std::optional<fs::path> first_symbolic_link(const fs::path& top, const fs::path& relative) {
  fs::path path = top;
  auto next = relative.begin();
  while (true) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status)) return path;
    // Nothing stands below an entry that is not there.
    if (status.type() == fs::file_type::not_found || next == relative.end()) return std::nullopt;
    // A trailing separator would make the next look resolve the link it names.
    if (!next->empty()) path /= *next;
    ++next;
  }
}

bool entry_present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace korvane
