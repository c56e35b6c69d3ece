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
#include "store/state/state.h"

namespace korvane::agent_monitors {

// What a monitor body is handed: the application while it lasts.
class MonitorClock {
 public:
  explicit MonitorClock(std::weak_ptr<platform::AppHandle> app) : app_(std::move(app)) {}

  // Sleeps `period`, then gives the application and its state; null when the
  // application has ended (the monitor then ends without settling anything).
  // The handle given is held until the next wait or the end of the body.
  state::AppState* wait(std::chrono::milliseconds period);
  // Without a sleep: the state now, or null.
  state::AppState* now();
  const platform::AppHandlePtr& app() const { return held_; }

 private:
  std::weak_ptr<platform::AppHandle> app_;
  platform::AppHandlePtr held_;
  std::shared_ptr<state::AppState> state_;
};

using MonitorBody = std::function<void(MonitorClock&)>;

// Starts the body on a detached thread. "Failed to start the <what> monitor: <e>"
// when the thread cannot be created; the caller then stops the agent it watches.
Result<void> start_monitor(const platform::AppHandlePtr& app, std::string_view what, MonitorBody body);

}  // namespace korvane::agent_monitors
