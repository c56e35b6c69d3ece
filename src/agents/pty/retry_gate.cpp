// The retry gate over the task's state.
#include "agents/pty/retry_gate.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/logging/log.h"
#include "agents/pty/pty_log.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::pty {
namespace {

// A member that is missing or not text counts as the empty text.
std::string_view text_of(const nlohmann::json& event, const char* key) {
  auto found = event.find(key);
  if (found == event.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

// Byte order, a longer text later than its own prefix: with the fixed
// "%Y-%m-%dT%H:%M:%SZ" form an event of the spawn's own second is not later.
bool later(std::string_view stamp, std::string_view started_at) { return stamp > started_at; }

std::string refused(std::string_view session_id, const std::string& reason) {
  return "[pty retry] should_retry=false session=" + std::string(session_id) + " reason=" + reason;
}

}  // namespace

std::optional<std::string> retry_refusal(const records::StateJson& state, const RetryGateQuery& query) {
  if (state.stages) {
    auto entry = state.stages->find(std::string(query.stage));
    // A stage sent back with changes requested still needs its agent: the one that crashed was making them.
    const auto status = entry == state.stages->end() ? records::StageStatus::in_progress : entry->second.status;
    if (status != records::StageStatus::in_progress && status != records::StageStatus::failed &&
        status != records::StageStatus::changes_requested)
      return refused(query.session_id, "stage_status_" + std::string(records::stage_status_label(status)) +
                                           " stage=" + std::string(query.stage));
  }
  if (state.stage != query.stage)
    return refused(query.session_id,
                   "stage_drift task_stage=" + state.stage + " session_stage=" + std::string(query.stage));
  for (const auto& event : state.events) {
    if (!event.is_object()) continue;
    auto type = event.find("type");
    if (type == event.end() || !type->is_string()) continue;
    const auto& name = type->get_ref<const std::string&>();
    if (name == "stage_work_complete" && text_of(event, "stage") == query.stage &&
        later(text_of(event, "timestamp"), query.started_at))
      return refused(query.session_id, "work_complete stage=" + std::string(text_of(event, "stage")));
    if (name == "stage_agent_started" && text_of(event, "session_id") != query.session_id &&
        later(text_of(event, "timestamp"), query.started_at))
      return refused(query.session_id, "superseded newer_session=" + std::string(text_of(event, "session_id")));
  }
  return std::nullopt;
}

bool should_retry_session(state::AppState& state, const RetryGateQuery& query) {
  auto tasks = state.tasks_dir();
  if (!tasks) {
    logging::log_warn(kPtyTarget, "[pty retry] could not resolve tasks path; failing open (allowing retry)",
                      {{"session_id", query.session_id}, {"error", tasks.error()}});
    return true;
  }
  auto folder = task_store::existing_task_folder(state, query.task_id);
  auto task = folder ? task_store::read_state_json(*folder) : Result<records::StateJson>(fail(folder.error()));
  if (!task) {
    logging::log_warn(kPtyTarget, "[pty retry] state.json read failed during gate check; failing open (allowing retry)",
                      {{"session_id", query.session_id}, {"error", task.error()}});
    return true;
  }
  auto refusal = retry_refusal(*task, query);
  if (!refusal) return true;
  std::fprintf(stderr, "%s\n", refusal->c_str());
  return false;
}

}  // namespace korvane::pty
