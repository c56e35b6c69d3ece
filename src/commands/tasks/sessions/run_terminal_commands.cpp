// start_run_terminal and suggest_run_command.
#include "commands/tasks/sessions/run_terminal_commands.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "knowledge/project_knowledge/run_command.h"
#include "agents/pty/run_terminal.h"
#include "agents/pty/session_lookup.h"
#include "records/task_id/task_id.h"
#include "store/state/pty_lock_error.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/task_worktree.h"

namespace korvane::commands::tasks {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kRunAnalyticsInterval{5};

bool is_existing_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The task's worktree when it has one on disk, else the project root. The
// stored path only says there is a worktree: which folder that is, the check
// decides, and a worktree it refuses is an error, not a reason to run elsewhere.
Result<fs::path> working_folder(const fs::path& root, std::string_view task_id, const records::StateJson& task,
                                const worktree::GitTimeLimits& limits) {
  if (!task.worktree_path || task.worktree_path->empty()) return root;
  const fs::path worktree = KORVANE_TRY(worktree::checked_task_worktree(root, task_id, limits));
  return is_existing_folder(worktree) ? worktree : root;
}

}  // namespace

Result<agent_sessions::SessionStartResult> start_run_terminal(const platform::AppHandlePtr& app, state::AppState& state,
                                                              std::string_view task_id, std::string_view command) {
  auto folder = KORVANE_TRY(task_store::existing_task_folder(state, task_id));
  auto root = KORVANE_TRY(state.current_repo_path());
  auto task = KORVANE_TRY(task_store::read_state_json(folder));
  const fs::path working_dir = KORVANE_TRY(working_folder(root, task_id, task, state.services()->git_time_limits));
  const std::string id(task_id);

  // One start per task at a time, from the lookup to the registration, so
  // overlapping starts cannot both spawn a terminal.
  auto spawn_lock = KORVANE_TRY(state.lock_for_spawn("run:" + id));
  auto spawning = KORVANE_TRY(spawn_lock->lock_or_fail("Failed to lock run-terminal start: "));
  {
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
    if (auto running = pty::find_run_session_of_task(*manager, id))
      return agent_sessions::SessionStartResult{*running, id};
  }
  // The manager is free while the shell starts; a session that is not
  // registered below is dropped on return, which kills its shell.
  auto session = KORVANE_TRY(pty::spawn_run_pty(app, working_dir, id, command));
  {
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) {
      pty::stop_session(*session);
      return fail(state::agent_pty_manager_lock_error(std::move(manager)));
    }
    KORVANE_TRY(pty::insert_run_session(*manager, session));
  }
  spawning.unlock();

  if (telemetry::telemetry_throttle_allows(state, "worktree.run", id, kRunAnalyticsInterval))
    telemetry::track(state, "worktree.run", nlohmann::json{{"task_id", id}});
  emit_to_frontend(
      app, "korvane:run-terminal-started",
      nlohmann::json{{"taskId", id}, {"sessionId", session->session_id()}, {"command", std::string(command)}});
  return agent_sessions::SessionStartResult{session->session_id(), id};
}

Result<std::optional<std::string>> suggest_run_command(state::AppState& state, std::string_view task_id) {
  KORVANE_TRY(validate_task_id(task_id));
  auto root = KORVANE_TRY(state.current_repo_path());
  fs::path inspected = root;
  const fs::path folder = root / ".korvane" / "tasks" / std::string(task_id);
  if (!task_store::linked_task_path(folder) && is_existing_folder(folder)) {
    // A missing or unreadable state, or a refused worktree, is no error here: the root is inspected.
    if (auto task = task_store::read_state_json(folder)) {
      inspected = working_folder(root, task_id, *task, state.services()->git_time_limits).value_or(root);
    }
  }
  return project_knowledge::detect_run_command(inspected);
}

}  // namespace korvane::commands::tasks
