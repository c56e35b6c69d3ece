// The time-out watchdog of an agent session with limits: it stops an agent
// that has made no progress for too long, or has run too long, with a request
// to end and a tree kill after the time-out grace. It ends when the session is
// stopped or has ended (the `killed` flag), or after it has fired once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "agents/pty/pty_session.h"

namespace korvane::pty {

struct WatchdogContext {
  std::string session_id;
  std::optional<std::uint32_t> child_pid;
  SharedFlag killed;
  SharedFlag timed_out;
  SharedSeconds last_progress_at;
  std::shared_ptr<SessionProcess> process;
  std::int64_t started_at_secs = 0;
  std::uint64_t idle_timeout_secs = 0;  // 0: no idle limit
  std::uint64_t max_runtime_secs = 0;   // 0: no run-time limit
  SessionTimings timings;
};

// The context for a session, its own cells shared; the run-time limit is the session's.
WatchdogContext watchdog_context_of(const PtySession& session, std::uint64_t idle_timeout_secs);

// The thread body: every watchdog period, idle time = now - last progress and
// run time = now - start (whole seconds, never negative) against the limits.
void run_timeout_watchdog(WatchdogContext context);

// Starts the watchdog on a detached thread, when at least one limit is set
// (otherwise nothing runs); the error names why the system refused the thread.
Result<void> start_timeout_watchdog(WatchdogContext context);

}  // namespace korvane::pty
