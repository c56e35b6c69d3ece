// strip_top_level_reparse_points: on this platform every link is a symbolic
// link (the worktree's .korvane included), and unlinking it never touches the target.
#include "git/worktree/link_stripping.h"

#include <system_error>

namespace korvane::worktree {
namespace fs = std::filesystem;

bool strip_top_level_reparse_points(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return true;
  bool all_removed = true;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    std::error_code entry_error;
    const fs::file_status status = it->symlink_status(entry_error);
    if (entry_error || !fs::is_symlink(status)) continue;
    if (!fs::remove(it->path(), entry_error) || entry_error) all_removed = false;
  }
  return all_removed;
}

}  // namespace korvane::worktree
