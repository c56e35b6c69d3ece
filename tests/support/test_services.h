// Handing a test's own services to its state: a copy of the ones in force with
// one change, so each test changes only what it means and no other state sees it.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "store/app_services/services.h"
#include "store/state/services_for_tests.h"
#include "store/state/state.h"

namespace korvane::support {

inline void change_services(state::AppState& state, const std::function<void(app_services::Services&)>& change) {
  app_services::Services next = *state.services();
  change(next);
  state::ServicesForTests::replace(state, std::move(next));
}

// The launcher the state's commands start agents through (null: none, every start fails).
inline void use_launcher(state::AppState& state, std::shared_ptr<agent_sessions::AgentLauncher> launcher) {
  change_services(state, [&](app_services::Services& services) { services.launcher = std::move(launcher); });
}

// The poll periods and limits the monitors of the state start with.
inline void set_monitor_timings(state::AppState& state, const app_services::MonitorTimings& timings) {
  change_services(state, [&](app_services::Services& services) { services.monitor_timings = timings; });
}

}  // namespace korvane::support
