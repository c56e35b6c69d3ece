// After an initialisation: the project folder and the task worktrees are kept
// out of the repository, then the onboarding jobs would start.
#include "project_knowledge/finish_project_init.h"

#include "logging/log.h"
#include "state/state.h"
#include "worktree/ignore_files.h"

namespace korvane::project_knowledge {
namespace {

constexpr std::string_view kTarget = "korvane_lib::commands::tasks";

void warn(std::string_view message, std::string_view error) {
  logging::log_warn(kTarget, message, {{"message", message}, {"error", error}});
}

}  // namespace

void ensure_repo_root_gitignore(const std::filesystem::path& root) {
  if (auto ignored = worktree::ignore_korvane_dir(root); !ignored) {
    warn("Failed to add .korvane/ to repo-root .gitignore", ignored.error());
  }
  if (auto ignored = worktree::ignore_worktrees_dir(root); !ignored) {
    warn("Failed to add .korvane-worktrees/ to repo-root .gitignore", ignored.error());
  }
}

void finish_project_init(const platform::AppHandlePtr&, state::AppState& state) {
  auto root = state.current_repo_path();
  if (!root) return;
  ensure_repo_root_gitignore(*root);
  // The onboarding jobs (operational rules, project profile, design system)
  // belong to the extraction services, which this build does not have yet.
}

}  // namespace korvane::project_knowledge
