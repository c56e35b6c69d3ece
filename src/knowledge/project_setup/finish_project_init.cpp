// The end of an initialisation: ignore entries, then set-up on a thread of its
// own (or, for a project with a real profile, the curator's bootstrap).
#include "knowledge/project_setup/finish_project_init.h"

#include <memory>

#include "agents/monitors/monitor_thread.h"
#include "knowledge/curator/curator_triggers.h"
#include "base/logging/log.h"
#include "knowledge/project_knowledge/project_profile.h"
#include "knowledge/project_setup/project_setup.h"
#include "knowledge/project_setup/setup_in_progress.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/worktree/ignore_files.h"
#include "git/worktree/repo_queries.h"

namespace korvane::project_setup {
namespace {

constexpr std::string_view kInitTarget = "korvane_lib::commands::project_profile";

void warn_ignore(std::string_view message, std::string_view error) {
  logging::log_warn(kInitTarget, message, {{"error", error}});
}

void run_setup_in_background(const platform::AppHandlePtr& app, const std::filesystem::path& root) {
  // Marked before the thread starts, so a task created the moment the
  // initialisation answers already finds the set-up under way.
  auto under_way = std::make_shared<SetupInProgress>(root);
  auto started = agent_monitors::start_monitor(app, "project setup", [under_way](agent_monitors::MonitorClock& clock) {
    state::AppState* state = clock.now();
    if (!state) return;
    auto setup = start_project_setup(clock.app(), *state);
    if (setup)
      logging::log_info(kInitTarget, "Project setup started (session " + *setup + ")");
    else
      logging::log_warn(kInitTarget, "Warning: failed to start project setup: " + setup.error());
  });
  if (!started) logging::log_warn(kInitTarget, "Warning: failed to start project setup: " + started.error());
}

}  // namespace

void keep_project_folders_out_of_git(const std::filesystem::path& root, const worktree::GitTimeLimits& limits) {
  if (auto ignored = worktree::ignore_worktrees_dir(root); !ignored)
    warn_ignore("Failed to add .korvane-worktrees/ to repo-root .gitignore", ignored.error());
  if (worktree::is_tracked_by_git(root, limits)) return;
  if (auto ignored = worktree::ignore_korvane_dir(root); !ignored)
    warn_ignore("Failed to add .korvane/ to repo-root .gitignore", ignored.error());
}

void finish_project_init(const platform::AppHandlePtr& app, state::AppState& state) {
  auto root = state.current_repo_path();
  if (!root) return;
  if (project_knowledge::project_profile_is_default(*root / ".korvane")) {
    keep_project_folders_out_of_git(*root, state.services()->git_time_limits);
    run_setup_in_background(app, *root);
    return;
  }
  curator::bootstrap_curator_after_init(app, state);
}

}  // namespace korvane::project_setup
