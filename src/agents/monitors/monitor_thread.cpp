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
  if (!services_->monitors->sleep(period)) return nullptr;
  return now();
}

state::AppState* MonitorClock::now() {
  held_ = app_.lock();
  state_ = held_ ? held_->state<state::AppState>() : nullptr;
  if (!state_) held_.reset();
  return state_.get();
}

Result<void> start_monitor(const platform::AppHandlePtr& app, std::string_view what, MonitorBody body) {
  auto services = state::services_of(app);
  if (!services->monitors->enter())
    return fail("Failed to start the " + std::string(what) + " monitor: the monitors have been stopped");
  try {
    std::thread([weak = std::weak_ptr<platform::AppHandle>(app), services, name = std::string(what),
                 body = std::move(body)]() mutable {
      {
        MonitorClock clock(std::move(weak), services);
        try {
          body(clock);
        } catch (const std::exception& error) {
          logging::log_warn(kMonitorThreadTarget,
                            "Warning: the " + name + " monitor ended on an error: " + error.what());
        }
      }
      services->monitors->leave();
    }).detach();
  } catch (const std::exception& error) {
    services->monitors->leave();
    return fail("Failed to start the " + std::string(what) + " monitor: " + error.what());
  }
  return {};
}

}  // namespace korvane::agent_monitors
