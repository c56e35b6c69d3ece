// The process-wide monitor timings record.
#include "agents/monitors/monitor_timings.h"

#include <mutex>

namespace korvane::agent_monitors {
namespace {

std::mutex timings_mutex;
MonitorTimings timings_in_force;

}  // namespace

MonitorTimings monitor_timings() {
  std::lock_guard lock(timings_mutex);
  return timings_in_force;
}

void set_monitor_timings(MonitorTimings timings) {
  std::lock_guard lock(timings_mutex);
  timings_in_force = timings;
}

}  // namespace korvane::agent_monitors
