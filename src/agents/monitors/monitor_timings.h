// The poll periods and limits of every background agent-run monitor. They are
// a record of the services value (its monitor_timings), which a monitor takes
// through its MonitorClock when it starts, so a change never reaches a monitor
// already running and a test hands in short values for its own state.
#pragma once

#include "store/app_services/timings.h"

namespace korvane::agent_monitors {

using std::chrono::milliseconds;
using MonitorTimings = app_services::MonitorTimings;

}  // namespace korvane::agent_monitors
