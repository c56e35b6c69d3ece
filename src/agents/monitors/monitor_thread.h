// Starting a monitor: a detached thread that holds the application weakly, so
// an application that is going away ends every monitor at its next wake-up
// instead of being kept alive by it. The body sleeps through MonitorClock,
// whose every wait begins with the sleep, as every monitor's poll does.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "agents/monitors/monitor_timings.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::agent_monitors {

// What a monitor body is handed: the application while it lasts, and the
// services of its state as they were when the monitor started, held for the
// whole body (so a clock a test handed in outlives every monitor reading it).
class MonitorClock {
 public:
  explicit MonitorClock(std::weak_ptr<platform::AppHandle> app)
      : app_(std::move(app)), services_(state::services_of(app_.lock())) {}
  MonitorClock(std::weak_ptr<platform::AppHandle> app, std::shared_ptr<const app_services::Services> services)
      : app_(std::move(app)), services_(std::move(services)) {}

  const app_services::Services& services() const { return *services_; }
  const MonitorTimings& timings() const { return services_->monitor_timings; }
  // The time the monitors' limits count on.
  std::chrono::steady_clock::time_point limit_now() const { return services_->clock.steady(); }

  // Sleeps `period`, then gives the application and its state; null when the
  // application has ended or the monitors of its services were stopped (the
  // monitor then ends without settling anything).
  // The handle given is held until the next wait or the end of the body.
  state::AppState* wait(std::chrono::milliseconds period);
  // Without a sleep: the state now, or null.
  state::AppState* now();
  const platform::AppHandlePtr& app() const { return held_; }

 private:
  std::weak_ptr<platform::AppHandle> app_;
  platform::AppHandlePtr held_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<const app_services::Services> services_;
};

using MonitorBody = std::function<void(MonitorClock&)>;

// Starts the body on a detached thread, counted by the monitors of the
// application's services until it ends. "Failed to start the <what> monitor:
// <e>" when the thread cannot be created or those monitors were stopped; the
// caller then stops the agent it watches.
Result<void> start_monitor(const platform::AppHandlePtr& app, std::string_view what, MonitorBody body);

}  // namespace korvane::agent_monitors
