// The watcher of one grooming agent's session: once the session has ended it
// marks the item "failed" when the agent left it unsettled, and gives the
// agent's slot back to the queue. One still live after the poll limit is said
// to be given up on, and watched on at the slow rate until it ends, so a hung
// agent holds its slot only as long as its session lives.
#pragma once

#include <filesystem>
#include <string>

#include "agents/monitors/monitor_thread.h"
#include "base/result.h"
#include "platform/shell.h"

namespace korvane::backlog_grooming {

// The monitor keeps the backlog folder of its launch, even when another
// project is opened meanwhile.
struct GroomerWatch {
  std::string session_id;
  std::string item_id;
  std::filesystem::path backlog_folder;
};

// The monitor's body: polls with the grooming timings, settles the item under
// its keyed lock, then kicks the queue.
void watch_groomer_session(agent_monitors::MonitorClock& clock, const GroomerWatch& watch);

// Starts the body on its own thread ("Failed to start the backlog groomer monitor: <e>").
Result<void> start_groomer_monitor(const platform::AppHandlePtr& app, GroomerWatch watch);

}  // namespace korvane::backlog_grooming
