// The waits and limits of terminal sessions, git children and the background monitors, as
// plain records the services value carries, so a test hands in short ones for
// its own state while the product keeps the real values.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace korvane::app_services {

using std::chrono::milliseconds;

struct SessionTimings {
  // Between an agent's stop request and the kill of its tree.
  milliseconds agent_stop_grace{2000};
  // The same after a time-out of the watchdog.
  milliseconds timeout_stop_grace{5000};
  // How often the time-out watchdog looks at its session.
  milliseconds watchdog_period{1000};
  // How long the reader drains the terminal after the program itself has
  // ended, for processes it left behind that still hold the terminal.
  milliseconds leader_exit_drain{100};
  // One second of a crashed agent's retry back-off (2, 4, then 8 of them).
  milliseconds retry_backoff_second{1000};
  // How long after a session's end, with no other ending meanwhile, the allocator hands
  // back its free pages (agents/pty/quiet_release.h).
  milliseconds quiet_before_release{5000};
};

struct StageRunLimits {
  // A stage agent's first korvane call comes in its first turn, seconds after
  // its start; one that has made none this long after is taken to have started
  // without korvane's tools.
  milliseconds first_call_limit{std::chrono::minutes(3)};
  // An agent quiet this long has made no progress korvane can see.
  milliseconds idle_limit{std::chrono::minutes(10)};
};

// A monitor reads these once when it starts, so a change never reaches a
// monitor already running.
struct MonitorTimings {
  // Review runs: one watcher per lens agent and one per summariser.
  milliseconds review_leg_poll{2000};
  // A lens agent still live this long after its start is stopped and its leg
  // failed, so a wedged reviewer never holds a run open for good.
  milliseconds review_leg_limit{std::chrono::hours(2)};
  // A dead agent's leg waits this long for an unreadable runs file to read
  // again before its watcher fails it all the same (a failure the sweep of
  // list_reviews makes good once the lens is unregistered).
  milliseconds review_unreadable_grace{std::chrono::minutes(2)};
  milliseconds review_summariser_poll{2000};
  // The review planner: 1 s polls, at most 1800 of them.
  milliseconds review_planner_poll{1000};
  std::uint32_t review_planner_polls = 1800;
  // The matrix curator: its watcher's poll and the grace a session gets after
  // its submission is recorded before it is stopped.
  milliseconds curator_poll{2000};
  milliseconds curator_grace{10000};
  // The staleness check a project's opening asks for, this long after it.
  milliseconds curator_open_delay{2000};
  // The set-up waiter before the first curator run: 3 s polls, at most 400.
  milliseconds setup_wait_poll{3000};
  std::uint32_t setup_wait_polls = 400;
  // The memory consolidator's watcher, and how long its agent may run: one
  // still live at the limit is stopped and its consolidation counted as failed.
  milliseconds consolidation_poll{2000};
  milliseconds consolidation_limit{std::chrono::seconds(600)};
  // The extraction runs (project profile, design system, operational rules).
  milliseconds extraction_poll{2000};
  // The operational-rules run's time budget: a session still live this long
  // after its monitor started is stopped and the run settled.
  milliseconds ops_rules_limit{std::chrono::seconds(600)};
  // The backlog groomer's watcher: 1 s polls; after 1800 of them it says it
  // gives up and watches on at the slow rate, so the slot is freed when the
  // session ends. The queue's resumption waits this long after an opening.
  milliseconds grooming_poll{1000};
  std::uint32_t grooming_polls = 1800;
  milliseconds grooming_slow_poll{10000};
  milliseconds grooming_resume_delay{2000};
  // A stage run's first-call and idle limits.
  StageRunLimits stage_run;
};

// How long a git child may run when its caller names no limit of its own. A
// git that may run the repository's hooks (commit, merge, checkout, worktree
// add, ref updates, index writes) gets a generous limit, since a hook may run a
// whole test suite; read-only plumbing a shorter one.
struct GitTimeLimits {
  milliseconds hook_commands{120000};  // commands that may run a hook of the repository
  milliseconds plumbing{30000};        // everything else
  // What these limits count on; empty: the steady clock. A test hands in one
  // that moves only once the git it means to outlast its limit is running, so
  // the healthy calls around it never run short on a busy machine.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// The task suggester's watcher.
struct SuggestionMonitorTimings {
  milliseconds poll{std::chrono::seconds(2)};
  // A run still going after this is stopped, and whatever it left is read.
  milliseconds limit{std::chrono::minutes(30)};
};

}  // namespace korvane::app_services
