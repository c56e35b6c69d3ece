// The waits of terminal sessions in one place, so tests can scale them down
// while the product keeps the real values.
#pragma once

#include <chrono>

namespace korvane::pty {

struct SessionTimings {
  // Between an agent's stop request and the kill of its tree.
  std::chrono::milliseconds agent_stop_grace{2000};
  // The same after a time-out of the watchdog.
  std::chrono::milliseconds timeout_stop_grace{5000};
  // How often the time-out watchdog looks at its session.
  std::chrono::milliseconds watchdog_period{1000};
  // How long the reader drains the terminal after the program itself has
  // ended, for processes it left behind that still hold the terminal.
  std::chrono::milliseconds leader_exit_drain{100};
  // One second of a crashed agent's retry back-off (2, 4, then 8 of them).
  std::chrono::milliseconds retry_backoff_second{1000};
};

// The timings in force (process-wide).
SessionTimings session_timings();

// Replaces them; for tests, before they start sessions.
void set_session_timings(const SessionTimings& timings);

}  // namespace korvane::pty
