// The wait of a test that shows a monitor left something alone: the poll that
// would have touched it, by every monitor then running, comes first.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "store/app_services/monitor_threads.h"
#include "support/session_processes.h"

namespace korvane::support {

// Whether every monitor running under `monitors` made `polls` whole polls after
// this call (or ended) within `limit`. One just started counts from its first
// wait. The caller's own thread is not waited for: a test that ran a monitor's
// body on it is not polling now.
inline bool monitors_poll(const app_services::MonitorThreads& monitors, std::uint64_t polls = 2,
                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto self = std::this_thread::get_id();
  const auto others = [&](const app_services::MonitorThreads::Waits& waits) {
    return waits.begun.size() - waits.begun.count(self);
  };
  app_services::MonitorThreads::Waits before;
  if (!eventually(
          [&] {
            before = monitors.waits();
            return others(before) >= before.running;
          },
          limit)) {
    return false;
  }
  return eventually(
      [&] {
        const auto now = monitors.waits().begun;
        for (const auto& [thread, waits] : before.begun) {
          const auto found = now.find(thread);
          // The wait begun at the look may end in a poll begun before it; the ones after are whole.
          if (thread != self && found != now.end() && found->second < waits + polls + 1) return false;
        }
        return true;
      },
      limit);
}

}  // namespace korvane::support
