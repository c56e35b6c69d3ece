// The scan of the project's tasks for agents that ended with the application.
#include "pty/interrupted_stages.h"

#include <set>
#include <system_error>
#include <utility>

#include "logging/log.h"
#include "pty/pty_log.h"
#include "pty/pty_session.h"
#include "state/state.h"
#include "task_store/state_file.h"
#include "task_store/derived_status.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;

// The tasks and stages of the sessions this process holds now.
std::set<std::pair<std::string, std::string>> live_task_stages(state::AppState& state) {
  std::set<std::pair<std::string, std::string>> live;
  // Held until the function returns, so the session table is read under one lock; the caller gets
  // copied names and scans the disk without it.
  auto manager = state.pty_manager.lock();
  // With an empty set no stage counts as live in the scan that follows.
  if (manager.poisoned()) return live;
  for (const auto& [id, session] : manager->sessions())
    if (!session->killed()) live.emplace(session->task_id(), session->stage());
  return live;
}

}  // namespace

std::optional<std::string> unended_agent_session(const records::StateJson& state) {
  if (!state.stages) return std::nullopt;
  auto stage = state.stages->find(state.stage);
  if (stage == state.stages->end() || stage->second.status != records::StageStatus::in_progress) return std::nullopt;
  // Runs from the newest event back, so the latest relevant one decides. Start s1, exit, start s2
  // gives s2; start s1, exit gives nothing. Starts of other stages are passed over.
  for (auto event = state.events.rbegin(); event != state.events.rend(); ++event) {
    const auto type = task_store::event_text(*event, "type");
    if (type == "agent_exited") {
      // An end recorded after the start, of whichever session: not interrupted.
      return std::nullopt;
    }
    if (type == "stage_agent_started" && task_store::event_text(*event, "stage") == state.stage) {
      auto session = task_store::event_text(*event, "session_id");
      // A start without a session id ends the search; an older start is not used in its place.
      if (session.empty()) return std::nullopt;
      return std::string(session);
    }
  }
  return std::nullopt;
}

std::vector<InterruptedStage> report_interrupted_stages(state::AppState& state) {
  std::vector<InterruptedStage> found;
  auto tasks = state.tasks_dir();
  if (!tasks) return found;
  const auto live = live_task_stages(state);
  std::error_code error;
  // With the error code a tasks folder that cannot be opened yields no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(*tasks, error)) {
    if (!entry.is_directory(error)) continue;
    auto task = task_store::read_state_json(entry.path());
    if (!task) continue;
    auto session = unended_agent_session(*task);
    if (!session) continue;
    // The folder name serves as the task id and has to equal the session's task_id() for the next
    // test to work.
    const std::string task_id = entry.path().filename().string();
    // An agent still running also has a start without an end on record; only this test tells it
    // from an interrupted one.
    if (live.contains({task_id, task->stage})) continue;
    logging::log_warn(kPtyTarget, "Stage left in progress by an agent that is gone: shown as interrupted",
                      {{"task_id", task_id}, {"stage", task->stage}, {"session_id", *session}});
    found.push_back({task_id, task->stage, *session});
  }
  return found;
}

}  // namespace korvane::pty
