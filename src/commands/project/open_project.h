// Opening a folder as the window's project: scan it, store it, and for a
// folder with .korvane/ bring up the project's background services.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "knowledge/project_knowledge/project_scan.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

inline constexpr std::string_view kProjectTarget = "korvane_lib::commands::tasks";

// The scan of the folder as it was on arrival. Only a failed scan, a .korvane
// that is a link (worktree::project_folder_of's refusal: every later write
// would land where it points) or a failed `set_repo_path` is an error; the
// root is stored only after both checks passed, so a failed open keeps the
// previous project. Takes the project open lock.
Result<project_knowledge::ProjectScan> open_project(const platform::AppHandlePtr& app, state::AppState& state,
                                                    std::string_view path);

// open_project for callers that already hold the project open lock.
Result<project_knowledge::ProjectScan> open_project_locked(const platform::AppHandlePtr& app, state::AppState& state,
                                                           std::string_view path);

// The state's analytics memory of the last opened root; for tests.
void forget_last_opened_project(state::AppState& state);

}  // namespace korvane::commands::project
