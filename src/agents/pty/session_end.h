// How a terminal session ended, and what the end changes in the task's state:
// the end-reason rule over the task's events, the stop and time-out flags and
// the exit code, and the "agent_exited" record that marks a stage still in
// progress as failed after a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/task_state/state_json.h"
#include "records/terminal_events/terminal_events.h"

namespace korvane::pty {

// Completed when the task has a completion event ("scope_approved",
// "phase_complete", "task_completed", "revision_completed",
// "stage_work_complete") stamped at or after `started_at`; otherwise
// end_reason_from_flags.
records::SessionEndStatus classify_session_end(const records::StateJson& state, std::string_view started_at,
                                               bool was_killed, bool timed_out, std::uint32_t exit_code);

// Aborted after a stop (also with a time-out), timedOut after a time-out,
// crashed for a non-zero exit code, else completed.
records::SessionEndStatus end_reason_from_flags(bool was_killed, bool timed_out, std::uint32_t exit_code);

struct AgentExit {
  std::string session_id;
  std::uint32_t exit_code = 0;
  bool was_killed = false;
  bool timed_out = false;
  std::string stage;              // the session's stage
  std::uint32_t retry_count = 0;  // retries before this session
  bool ended_with_app = false;    // stopped by the application's quit
};

// Under the per-task lock, onto state.json as it is now: classifies the end
// (classify_session_end; crashed, never completed, when the crash fails the
// stage), marks the current stage failed when the agent crashed (not stopped,
// non-zero exit) while that stage was in progress or sent back for changes, and
// appends {"type":"agent_exited", "timestamp", "session_id", "exit_code",
// "timed_out", "stage", "retry_count", "reason"} with the end's word as the exit
// event gives it, and "ended_with_app": true when the quit stopped it (a member
// added, so a file an older version reads still tells a stop). Answers the end.
Result<records::SessionEndStatus> record_agent_exit(const std::filesystem::path& task_folder, const AgentExit& exit,
                                                    std::string_view started_at);

}  // namespace korvane::pty
