// The poll periods and limits of every background agent-run monitor, in one
// record that tests replace with short values. A monitor reads the record once
// when it starts, so a change never reaches a monitor already running.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "agents/monitors/stage_run_state.h"

namespace korvane::agent_monitors {

using std::chrono::milliseconds;

// What a monitor measures its time limits against.
using LimitClock = std::function<std::chrono::steady_clock::time_point()>;

struct MonitorTimings {
  // Review runs: one watcher per lens agent and one per summariser.
  milliseconds review_leg_poll{2000};
  // A lens agent still live this long after its start is stopped and its leg
  // failed, so a wedged reviewer never holds a run open for good.
  milliseconds review_leg_limit{std::chrono::hours(2)};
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
  // The time limits above count on this clock. Tests hand in a clock they move
  // themselves, so a limit strikes once the agent has done what the test waits
  // for, however slowly a busy machine started it.
  LimitClock limit_clock = [] { return std::chrono::steady_clock::now(); };
  // A stage run's first-call and idle limits, and the wall clock its activity
  // is measured against (the MCP server notes calls in wall time, which the
  // page shows as "when").
  StageRunLimits stage_run;
  std::function<std::chrono::system_clock::time_point()> activity_clock = [] {
    return std::chrono::system_clock::now();
  };
};

// The record in force (the defaults above until a test sets another).
MonitorTimings monitor_timings();
void set_monitor_timings(MonitorTimings timings);

}  // namespace korvane::agent_monitors
