// Detached monitor threads with a weak hold on the application.
#include "agents/monitors/monitor_thread.h"

#include <exception>
#include <thread>
#include <utility>

#include "base/logging/log.h"

namespace korvane::agent_monitors {
namespace {

constexpr std::string_view kMonitorThreadTarget = "korvane_lib::agent_monitors";

}  // namespace

state::AppState* MonitorClock::wait(std::chrono::milliseconds period) {
  state_.reset();
  held_.reset();
  std::this_thread::sleep_for(period);
  return now();
}

state::AppState* MonitorClock::now() {
  held_ = app_.lock();
  state_ = held_ ? held_->state<state::AppState>() : nullptr;
  if (!state_) held_.reset();
  return state_.get();
}

Result<void> start_monitor(const platform::AppHandlePtr& app, std::string_view what, MonitorBody body) {
  try {
    std::thread([weak = std::weak_ptr<platform::AppHandle>(app), name = std::string(what),
                 body = std::move(body)]() mutable {
      MonitorClock clock(std::move(weak));
      try {
        body(clock);
      } catch (const std::exception& error) {
        logging::log_warn(kMonitorThreadTarget, "Warning: the " + name + " monitor ended on an error: " + error.what());
      }
    }).detach();
  } catch (const std::exception& error) {
    return fail("Failed to start the " + std::string(what) + " monitor: " + error.what());
  }
  return {};
}

}  // namespace korvane::agent_monitors
