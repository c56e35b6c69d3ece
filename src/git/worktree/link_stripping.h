// Taking away every link directly inside a folder, so that a recursive removal
// of the folder can never reach through one into the main checkout.
#pragma once

#include <filesystem>

namespace korvane::worktree {

// Removes each symbolic link among the folder's direct entries as a link (its
// target untouched); deeper entries are not visited. A folder that cannot be
// listed has nothing to strip. True when every removal succeeded; a failure
// does not stop the others.
bool strip_top_level_reparse_points(const std::filesystem::path& folder);

}  // namespace korvane::worktree
