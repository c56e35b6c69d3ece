// The scan of the project's tasks for agents that ended with the application.
#include "agents/pty/interrupted_stages.h"

#include <set>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "platform/containment/run_marks.h"
#include "platform/containment/session_containment.h"
#include "agents/pty/pty_log.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/recovery_events.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "store/task_store/derived_status.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;

// Runs the installed step, if there is one, before the scan checks for a stop, so a stop requested
// during the step ends the scan before that task is read.
void before_task(const std::stop_token& stop) {
  if (const auto step = ScopedInterruptedReportStep::installed()) (*step)(stop);
}

// The tasks and stages of the sessions this process holds now.
std::set<std::pair<std::string, std::string>> live_task_stages(state::AppState& state) {
  std::set<std::pair<std::string, std::string>> live;
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return live;
  for (const auto& [id, session] : manager->sessions())
    if (!session->killed()) live.emplace(session->task_id(), session->stage());
  return live;
}

// Whether the stage's events already say that `session`'s agent ended with the application.
bool marked_crashed(const records::StateJson& task, std::string_view session) {
  for (auto event = task.events.rbegin(); event != task.events.rend(); ++event) {
    const auto type = task_store::event_text(*event, "type");
    if (type == kAgentCrashedEvent && task_store::event_text(*event, "session_id") == session) return true;
    if (type == "stage_agent_started") return false;
  }
  return false;
}

// Builds the front end's payload from the newly marked stages and the sweep's report. Without a
// report, `endedSessions` stays empty and `processesEnded` stays 0, so the keys are there either
// way.
nlohmann::json ended_with_app_notice(const std::vector<InterruptedStage>& stages,
                                     const std::optional<platform::SweepReport>& sweep) {
  nlohmann::json notice = {
      {"stages", nlohmann::json::array()}, {"endedSessions", nlohmann::json::array()}, {"processesEnded", 0}};
  for (const auto& stage : stages)
    notice["stages"].push_back({{"taskId", stage.task_id}, {"stage", stage.stage}, {"sessionId", stage.session_id}});
  if (!sweep) return notice;
  // The total starts with the run processes, which no session entry lists, and adds those of each
  // session: 2 run processes and sessions with 3 and 1 give 6.
  std::size_t processes = sweep->run_processes_ended;
  for (const auto& session : sweep->sessions) {
    processes += session.processes_killed;
    // A session without a known owner keeps the empty strings, so each entry has the same four
    // keys.
    nlohmann::json entry = {{"kind", ""}, {"id", ""}, {"stage", ""}, {"processes", session.processes_killed}};
    if (session.owner)
      entry = {{"kind", session.owner->kind},
               {"id", session.owner->id},
               {"stage", session.owner->stage},
               {"processes", session.processes_killed}};
    notice["endedSessions"].push_back(std::move(entry));
  }
  notice["processesEnded"] = processes;
  return notice;
}

}  // namespace

// Looks only at the task's current stage, which must be in progress, and walks the events from the
// newest back; the first exit, or the first start of this stage, decides. Start s1, exit, start s2
// gives s2; start s1, exit gives nothing. Starts of other stages are passed over.
std::optional<std::string> unended_agent_session(const records::StateJson& state) {
  if (!state.stages) return std::nullopt;
  auto stage = state.stages->find(state.stage);
  if (stage == state.stages->end() || stage->second.status != records::StageStatus::in_progress) return std::nullopt;
  for (auto event = state.events.rbegin(); event != state.events.rend(); ++event) {
    const auto type = task_store::event_text(*event, "type");
    if (type == "agent_exited") {
      // An end recorded after the start, of whichever session: not interrupted.
      return std::nullopt;
    }
    if (type == "stage_agent_started" && task_store::event_text(*event, "stage") == state.stage) {
      auto session = task_store::event_text(*event, "session_id");
      // A start without a session id ends the search, so an older start is not taken for the
      // current one.
      if (session.empty()) return std::nullopt;
      return std::string(session);
    }
  }
  return std::nullopt;
}

// Returns the interrupted stages it finds, those marked by an earlier run included, while the
// notice names only the ones marked now. A missing tasks folder gives an empty list and no notice.
std::vector<InterruptedStage> report_interrupted_stages(const platform::AppHandlePtr& app, state::AppState& state,
                                                        std::stop_token stop) {
  std::vector<InterruptedStage> found;
  auto tasks = state.tasks_dir();
  if (!tasks) return found;
  // Taken once, so the manager's lock is not held while task files are read. If the lock is
  // poisoned the set is empty and only the process marks below can rule a stage out.
  const auto live = live_task_stages(state);
  std::set<std::string> running_marks;
  // spawn_stage_pty uses the session id as the mark of its processes, so these values can be
  // compared with the session ids in the events.
  for (auto& [pid, mark] : platform::processes_with_variable(platform::kSessionMarkVariable))
    running_marks.insert(std::move(mark));
  // Told once: the stages marked now, not those an earlier notice named.
  std::vector<InterruptedStage> newly_marked;
  // With the error code, a folder that cannot be opened gives no entries instead of an exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(*tasks, error)) {
    before_task(stop);
    // A stop returns what was found so far, before the sweep's report is taken and without a
    // notice.
    if (stop.stop_requested()) return found;
    if (!entry.is_directory(error)) continue;
    auto task = task_store::read_state_json(entry.path());
    if (!task) continue;
    auto session = unended_agent_session(*task);
    if (!session) continue;
    const std::string task_id = entry.path().filename().string();
    // The two checks cover different cases: a live session of this process rules out its task and
    // stage whatever its id, while a mark finds an agent that still runs without being held by
    // this manager.
    if (live.contains({task_id, task->stage}) || running_marks.contains(*session)) continue;
    logging::log_warn(kPtyTarget, "Stage left in progress by an agent that is gone: shown as interrupted",
                      {{"task_id", task_id}, {"stage", task->stage}, {"session_id", *session}});
    // Keeps a repeated scan from adding a second crash event for the same session or announcing it
    // again; the stage is still returned.
    if (!marked_crashed(*task, *session)) {
      // Added before the event is written, so the stage is announced even when that write fails,
      // which is only logged.
      newly_marked.push_back({task_id, task->stage, *session});
      if (auto marked = record_recovery_event(state, task_id, kAgentCrashedEvent,
                                              {{"stage", task->stage},
                                               {"session_id", *session},
                                               {"reason", "the application ended while the agent ran"}});
          !marked)
        logging::log_warn(kPtyTarget, "Failed to mark the stage's agent as ended by a crash",
                          {{"task_id", task_id}, {"error", marked.error()}});
    }
    found.push_back({task_id, task->stage, *session});
  }
  auto sweep = platform::take_sweep_report();
  // Either cause is enough: a sweep report is sent even when no stage was newly marked.
  if (app && (!newly_marked.empty() || sweep))
    emit_to_frontend(app, kEndedWithAppEvent, ended_with_app_notice(newly_marked, sweep));
  return found;
}

}  // namespace korvane::pty
