// How the current stage's last agent run ended, read from the task's events, for
// the list to tell a stage cut short by the quit or a failed run from one simply
// not started.
#pragma once

#include <optional>

#include "records/task_state/state_json.h"
#include "records/task_view/task_view.h"

namespace korvane::task_store {

// For a current stage still in progress (`status`, the derived one): the newest
// of its events that starts, resumes or ends an agent decides. An
// "agent_exited" of the stage marked "ended_with_app", or a
// "stage_agent_crashed" of it (the application went away under the agent), is
// ended_with_app; an "agent_exited" whose reason is "crashed" or "timedOut", or
// one without a reason (an older record) while the stage entry says failed, is
// failed. A start, a resume, a stop the builder asked for and a completed end
// are none.
std::optional<records::StageRunEnd> stage_run_end(const records::StateJson& state, records::StageStatus status);

}  // namespace korvane::task_store
