// The project picker's scan: the folder described, and stored as the root.
#pragma once

#include <string_view>

#include "base/result.h"
#include "knowledge/project_knowledge/project_scan.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

// Scans first and stores the folder as the root only when the scan worked
// and its .korvane is no link (worktree::project_folder_of's refusal), so a
// mistyped path never becomes the root. Takes the project open lock.
Result<project_knowledge::ProjectScan> scan_repo(state::AppState& state, std::string_view path);

}  // namespace korvane::commands::project
