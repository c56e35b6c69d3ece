// The newest agent event of the current stage, read back from the end of the log.
#include "store/task_store/stage_run_end.h"

#include <nlohmann/json.hpp>

#include "store/task_store/derived_status.h"

namespace korvane::task_store {
namespace {

using records::StageRunEnd;

// A state without a stage map, or without an entry for the current stage, counts as not failed.
bool stage_entry_failed(const records::StateJson& state) {
  if (!state.stages) return false;
  auto entry = state.stages->find(state.stage);
  return entry != state.stages->end() && entry->second.status == records::StageStatus::failed;
}

// The flag outranks the reason: an exit with "ended_with_app" true and reason "crashed" is
// ended_with_app. A flag that is not a boolean is ignored.
std::optional<StageRunEnd> end_of_exit(const records::StateJson& state, const nlohmann::json& exit) {
  auto flag = exit.find("ended_with_app");
  if (flag != exit.end() && flag->is_boolean() && flag->get<bool>()) return StageRunEnd::ended_with_app;
  auto reason = text_member(exit, "reason");
  if (!reason) return stage_entry_failed(state) ? std::optional(StageRunEnd::failed) : std::nullopt;
  if (*reason == "crashed" || *reason == "timedOut") return StageRunEnd::failed;
  return std::nullopt;
}

}  // namespace

std::optional<StageRunEnd> stage_run_end(const records::StateJson& state, records::StageStatus status) {
  if (status != records::StageStatus::in_progress) return std::nullopt;
  // Walks from the newest event back and stops at the first one that decides. For a start, a
  // crashed exit and then a "work_resumed", the resume is met first and the answer is none. Other
  // event types and other stages' events are passed over.
  for (auto event = state.events.rbegin(); event != state.events.rend(); ++event) {
    if (event_text(*event, "stage") != state.stage) continue;
    const auto type = event_text(*event, "type");
    if (type == "stage_agent_started" || type == "work_resumed") return std::nullopt;
    if (type == "stage_agent_crashed") return StageRunEnd::ended_with_app;
    if (type == "agent_exited") return end_of_exit(state, *event);
  }
  return std::nullopt;
}

}  // namespace korvane::task_store
