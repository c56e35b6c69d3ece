// The bodies of start_run_terminal and suggest_run_command: a task's run
// terminal, reused while it lives, started in the task's worktree (or the
// project root when the worktree is gone), and the guess of what to run there.
// Its kept output is answered by terminal_replay.h.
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

namespace korvane::commands::tasks {

// The task's live run terminal when it has one (nothing started, nothing
// emitted); otherwise a new one in the task's working folder, registered under
// the session cap, "worktree.run" tracked at most once per task every 5
// seconds and "korvane:run-terminal-started" emitted. The task's spawn lock
// ("run:<task id>") is held from the lookup to the registration, so two
// overlapping starts give one terminal; the manager's lock is not held while
// the shell is started.
Result<agent_sessions::SessionStartResult> start_run_terminal(const platform::AppHandlePtr& app, state::AppState& state,
                                                              std::string_view task_id, std::string_view command);

// detect_run_command of the task's worktree when its state names an existing
// one, else of the project root; only the id check and the open project can fail.
Result<std::optional<std::string>> suggest_run_command(state::AppState& state, std::string_view task_id);

}  // namespace korvane::commands::tasks
