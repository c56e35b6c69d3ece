// What follows a project initialisation: a fresh project's folders are kept
// out of git and its set-up starts in the background; a project that already
// has a real profile only gets its first review map when it has none.
#pragma once

#include <filesystem>

#include "git/worktree/git_time_limits.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::project_setup {

// ".korvane-worktrees" into the root .gitignore, and ".korvane/" too while git
// tracks nothing below .korvane (a team that shares the folder through git
// keeps it shared). Failures are warning events; nothing stops.
void keep_project_folders_out_of_git(const std::filesystem::path& root, const worktree::GitTimeLimits& limits);

// Never fails and waits for nothing it starts; without an open project it does nothing.
void finish_project_init(const platform::AppHandlePtr& app, state::AppState& state);

}  // namespace korvane::project_setup
