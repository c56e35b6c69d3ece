// The run-event handler: on the final exit event it winds the application down
// (the monitors, presence, terminal sessions, analytics, the leftover process
// groups, the waiting tool calls, the MCP port file); every other run event is
// ignored.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/shell.h"

namespace korvane::presence {
class PresenceService;
}
namespace korvane::telemetry {
class TelemetryClient;
}
namespace korvane::state {
class AppState;
}

namespace korvane::app {

struct ExitServices {
  // Stops the heartbeat of a presence service taken out of the state.
  std::function<void(std::unique_ptr<presence::PresenceService>)> stop_presence_heartbeat;
  // Sends and persists the analytics session end; runs to completion.
  std::function<void(std::shared_ptr<telemetry::TelemetryClient>)> track_session_end;
  // How long each session's process group may take to be gone after the kill.
  std::chrono::milliseconds session_kill_limit{1000};
  // How long the exit waits for the monitors to end; one still running then is
  // logged and left to end with the process, so the exit never hangs on it.
  std::chrono::milliseconds monitor_join_limit{5000};
  // How long the exit waits, after the kill, for the sessions' readers to have
  // reported their ends; one still running then is logged and left.
  std::chrono::milliseconds reader_join_limit{2000};
};

ExitServices default_exit_services();

void handle_run_event(const platform::AppHandlePtr& app, platform::RunEvent event, const ExitServices& services);

// The exit steps themselves, in order; a poisoned lock skips its step.
void run_exit_steps(state::AppState& state, const ExitServices& services);

}  // namespace korvane::app
