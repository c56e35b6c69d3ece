// What follows a project initialisation: the repository-root .gitignore entries
// and the onboarding jobs.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::project_knowledge {

// Makes `<root>/.gitignore` list ".korvane/" and ".korvane-worktrees" (the
// worktree module's idempotent writers); failures are WARN events.
void ensure_repo_root_gitignore(const std::filesystem::path& root);

// The .gitignore entries, then the onboarding jobs (none exist in this build).
// Without an open project it does nothing.
void finish_project_init(const platform::AppHandlePtr& app, state::AppState& state);

}  // namespace korvane::project_knowledge
