// Stages whose agent went away without an end: the task's current stage is
// still in progress, its last agent start ("stage_agent_started" of that
// stage) has no "agent_exited" of the same session after it, and no live
// session of this process runs that task and stage. That happens only when the
// application that ran the agent died; the page shows such a stage as
// interrupted, with Resume. Nothing is stored for it: it follows from the
// events the session machinery already writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/task_state/state_json.h"

namespace korvane::state {
class AppState;
}

namespace korvane::pty {

// The session id of the agent start that never ended, when the state shows one
// (live sessions not considered).
std::optional<std::string> unended_agent_session(const records::StateJson& state);

struct InterruptedStage {
  std::string task_id;
  std::string stage;
  std::string session_id;
};

// The interrupted stages of the open project's tasks, with one warning each
// in the log; empty without an open project.
std::vector<InterruptedStage> report_interrupted_stages(state::AppState& state);

}  // namespace korvane::pty
