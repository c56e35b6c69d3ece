// scan_repo shares the opening lock: it changes the root that opening sets.
#include "commands/project/scan_repo.h"

#include <mutex>

#include "commands/project/opening_jobs.h"
#include "commands/project/project_open_lock.h"
#include "store/state/state.h"
#include "git/worktree/korvane_link.h"
#include "store/app_services/services.h"

namespace korvane::commands::project {

// Scans the picked folder and makes it the stored root while holding the project open lock;
// KORVANE_TRY leaves at the first error.
Result<project_knowledge::ProjectScan> scan_repo(state::AppState& state, std::string_view path) {
  std::lock_guard held(project_open_mutex());
  auto scan =
      KORVANE_TRY(project_knowledge::scan_project(std::filesystem::path(path), state.services()->git_time_limits));
  KORVANE_TRY(worktree::project_folder_of(std::filesystem::path(path)));
  // Comes after both checks, so a refused folder leaves the running jobs alone, and before the
  // root changes beneath them.
  end_opening_jobs(state);
  KORVANE_TRY(state.set_repo_path(std::filesystem::path(path)));
  return scan;
}

}  // namespace korvane::commands::project
