// Stages whose agent went away without an end: the task's current stage is
// still in progress, its last agent start ("stage_agent_started" of that
// stage) has no "agent_exited" of the same session after it, no live session
// of this process runs that task and stage, and no process anywhere carries
// that session's mark (another window's agent still does). That happens only
// when the application that ran the agent died; the page shows such a stage
// as interrupted, with Resume. The stage's events get one
// "stage_agent_crashed" for that session, and the window one notice naming
// these stages and what the start-up sweep ended.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/scoped_test_step.h"
#include "platform/shell.h"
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

inline constexpr std::string_view kAgentCrashedEvent = "stage_agent_crashed";
// The notice's event: {"stages": [{"taskId", "stage", "sessionId"}],
// "endedSessions": [{"kind", "id", "stage", "processes"}], "processesEnded": n}.
inline constexpr std::string_view kEndedWithAppEvent = "agents:ended-with-app";

// The interrupted stages of the open project's tasks, with one warning each
// in the log; empty without an open project. Marks each stage's events once,
// and sends the notice to `app` when there is anything to tell (the start-up
// sweep's findings are told once per run). Once `stop` is asked for, it ends
// before the next task without marking more or telling anything: the stages
// left are marked and told at the project's next opening.
std::vector<InterruptedStage> report_interrupted_stages(const platform::AppHandlePtr& app, state::AppState& state,
                                                        std::stop_token stop = {});

// Test seam: while alive, the report calls `before_task` before it reads each
// task, on the report's thread, with the report's stop token (tests hold the
// report there to quit or switch projects while it runs).
using ScopedInterruptedReportStep = ScopedTestStep<struct InterruptedReportStepTag, void(const std::stop_token&)>;

}  // namespace korvane::pty
