// The retry gate: whether a crashed stage agent is still the one its task
// needs. A stage that is neither running, failed nor sent back with changes
// requested, a task that has moved to another stage, the stage's work
// reported complete, or a newer agent started for the task after this one,
// each make a retry stale. A state that cannot be
// read lets the retry go ahead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/task_state/state_json.h"

namespace korvane::state {
class AppState;
}

namespace korvane::pty {

struct RetryGateQuery {
  std::string_view task_id;
  std::string_view stage;  // the stage of the retry parameters
  std::string_view session_id;
  std::string_view started_at;  // the ended session's spawn time text
};

// The "[pty retry] should_retry=false …" line of the refusal, or none to allow.
std::optional<std::string> retry_refusal(const records::StateJson& state, const RetryGateQuery& query);

// retry_refusal over the task's state.json, its line printed on standard
// error; a project, folder or state that cannot be had allows (with a warning).
bool should_retry_session(state::AppState& state, const RetryGateQuery& query);

}  // namespace korvane::pty
