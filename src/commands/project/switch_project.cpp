// Leaving one project for another: everything that belongs to the old root is
// stopped before the new one is opened, so nothing of it runs beside the new root.
#include "commands/project/switch_project.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "commands/project/open_project.h"
#include "agents/mcp_config/port_file.h"
#include "commands/project/opening_jobs.h"
#include "commands/project/project_open_lock.h"
#include "commands/project/project_services.h"
#include "git/presence/presence_heartbeat.h"
#include "agents/pty/pty_session.h"
#include "store/memory/memory_entries_cache.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "git/sync/orchestrator_start.h"
#include "services/telemetry/telemetry.h"
#include "store/app_services/services.h"

namespace korvane::commands::project {
namespace {

namespace fs = std::filesystem;

// Moves the window from one root to another under the project open lock. A switch checks the
// target first, then either rescans the root that is already open or takes the old project down,
// terminals before services, and opens the new folder. The teardown returns no failures, so
// trouble in the old project does not turn into an error of the switch.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

void stop_all_sessions(state::AppState& state) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return;
  // Collected first so that the map is not being walked while sessions are stopped; the shared
  // pointers keep each one alive until then.
  std::vector<std::shared_ptr<pty::PtySession>> live;
  for (const auto& [id, session] : manager->sessions()) {
    if (session && session->state() == pty::SessionState::live) live.push_back(session);
  }
  for (const auto& session : live) pty::stop_session(*session);
}

void leave_project(state::AppState& state, const std::optional<fs::path>& old_root) {
  stop_all_sessions(state);
  stop_project_services(state, old_root);
}

}  // namespace

void stop_project_services(state::AppState& state, const std::optional<fs::path>& root) {
  // Joined first, so no opening job of this state is still at work while the services below are
  // taken down.
  end_opening_jobs(state);
  [[maybe_unused]] auto stopped = state.stop_watcher();
  presence::stop_presence(state);
  sync::shutdown_sync_orchestrator(state);
  memory::memory_entries_cache(state).clear();
  if (root) {
    std::error_code error;
    // This overload does not throw, and a port file that is already gone is no failure.
    fs::remove(*root / ".korvane" / agent_mcp_config::kPortFileName, error);
  }
}

Result<project_knowledge::ProjectScan> switch_project(const platform::AppHandlePtr& app, state::AppState& state,
                                                      std::string_view path) {
  std::lock_guard held(project_open_mutex());
  telemetry::add_breadcrumb("project", "switch_project: " + std::string(path));
  const fs::path target(path);
  if (!is_folder(target)) return fail("Directory does not exist: " + std::string(path));
  std::optional<fs::path> old_root;
  // With no project open `old_root` stays empty; the teardown still runs and only the port file
  // step is skipped.
  if (auto current = state.current_repo_path()) old_root = std::move(*current);
  // Paths are compared by their elements and not by what they lead to: "/work/app" and
  // "/work/app/" differ, so going from one to the other is a full switch.
  if (old_root && *old_root == target) {
    record_recent_project(app, path);
    return project_knowledge::scan_project(target, state.services()->git_time_limits);
  }
  leave_project(state, old_root);
  // The lock is already held here, and std::mutex may not be locked twice by one thread, so
  // open_project, which takes it, cannot be called.
  return open_project_locked(app, state, path);
}

bool validate_repo_path(std::string_view path) {
  const fs::path root(path);
  return is_folder(root) && is_folder(root / ".korvane");
}

}  // namespace korvane::commands::project
