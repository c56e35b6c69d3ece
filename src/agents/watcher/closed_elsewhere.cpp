// Finding the tasks with live agents here that the project folder shows closed.
#include "agents/watcher/closed_elsewhere.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "agents/pty/pty_session.h"
#include "base/logging/log.h"
#include "base/read_text_file.h"
#include "records/task_id/task_id.h"
#include "records/task_state/ownership_probe.h"
#include "records/task_state/stage_state.h"
#include "store/pty_manager/pty_manager.h"
#include "store/state/state.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "korvane_lib::watcher";

bool is_pipeline_stage(std::string_view stage) {
  return stage == pty::kRunStage ||
         std::find(records::kStageNames.begin(), records::kStageNames.end(), stage) != records::kStageNames.end();
}

// The tasks with a live pipeline session in this instance, read under the manager's lock.
std::set<std::string> tasks_with_live_agents(state::AppState& state) {
  std::set<std::string> tasks;
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return tasks;
  for (const auto& [id, session] : manager->sessions()) {
    if (session && session->state() == pty::SessionState::live && is_pipeline_stage(session->stage())) {
      tasks.insert(session->task_id());
    }
  }
  return tasks;
}

}  // namespace

TaskOnDisk task_on_disk(const fs::path& korvane_dir, std::string_view task_id) {
  if (!validate_task_id(task_id)) return TaskOnDisk::unknown;
  const fs::path folder = korvane_dir / "tasks" / std::string(task_id);
  std::error_code error;
  // The whole project folder away (a checkout of a branch without it) says nothing of a task;
  // git takes the tasks folder away with the last task in it.
  if (!fs::is_directory(korvane_dir, error)) return TaskOnDisk::unknown;
  const fs::file_status folder_status = fs::symlink_status(folder, error);
  if (folder_status.type() == fs::file_type::not_found) return TaskOnDisk::closed;
  if (error) return TaskOnDisk::unknown;
  const auto text = read_text_file(folder / "state.json");
  if (!text) return TaskOnDisk::unknown;
  const auto probe = records::deserialize_ownership_probe(*text);
  if (!probe) return TaskOnDisk::unknown;
  return probe->status == "cancelled" || probe->status == "archived" ? TaskOnDisk::closed : TaskOnDisk::open;
}

std::vector<std::string> end_agents_of_closed_tasks(state::AppState& state, const fs::path& korvane_dir) {
  std::vector<std::string> ended;
  for (const std::string& task_id : tasks_with_live_agents(state)) {
    if (task_on_disk(korvane_dir, task_id) != TaskOnDisk::closed) continue;
    logging::log_info(kTarget, "task closed outside this window: its agents are ended", {{"task_id", task_id}});
    if (auto torn = state.teardown_task_sessions(task_id); !torn) {
      logging::log_warn(kTarget, "the agents of a task closed elsewhere could not be ended",
                        {{"task_id", task_id}, {"error", torn.error()}});
      continue;
    }
    ended.push_back(task_id);
  }
  return ended;
}

}  // namespace korvane::watcher
