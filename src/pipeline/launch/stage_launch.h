// Starting the agent of a task's current stage, or handing back the one that
// already runs: the request is checked against the task's state, the task's
// worktree is readied, the task's agents of other stages are stopped, the
// session cap is respected, and the agent is spawned with its prompt, tool
// policy, model and effort, then announced and recorded in state.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agents/sessions/agent_launcher.h"
#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::agent_launch {

// Blocking; never on the main thread. `mode` absent is "start"; any text
// passes through. A task and stage never get a second live agent: a launch
// answers the stage's live session, except that an "approve_initial" launch
// (a new pass of the stage) answers only a session launched that way and
// otherwise stops the earlier pass's agent before it spawns. A resume id must be 1 to 128 letters, digits, "_" or "-".
// Errors (exact texts): validate_task_id's, kInvalidResumeSessionId, "Unknown
// stage: {stage}. Valid stages: …", "Task directory not found: {id}", "Task
// {id} is in {current} stage, expected {stage}", "Stage {stage} is not in the
// task's workflow stages: {list}", the pre-launch sync's ("ERR_SYNC_CONFLICT:
// …" after the implementer was started), "Failed to lock PTY manager: …",
// "Concurrency limit reached: {count}/{cap} sessions active. Wait for a
// session to complete or abort one first.", and the prompt's, spawn's and
// insertion's own.
Result<agent_sessions::SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr& app,
                                                                  state::AppState& state, std::string_view task_id,
                                                                  std::string_view stage,
                                                                  std::optional<std::string> mode,
                                                                  std::optional<std::string> resume_session_id);

inline constexpr std::string_view kInvalidResumeSessionId =
    "Invalid resume session id: it must be 1 to 128 letters, digits, '_' or '-'";

}  // namespace korvane::agent_launch
