// The services one run of the program works with: the agent launcher, the
// installed helper paths, the clocks its limits count on, the timings of its
// sessions and monitors, and the hooks through which a lower folder starts work
// that lives above it (grooming, the curator's refresh, the memory
// consolidation). The desktop program and the test bridge build it with the one
// app::build_app_services and hand it to AppState at its creation; a test hands
// in a value of its own: what runs is named by the value a call site reaches,
// never by a process-wide switch.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_stamp.h"
#include "platform/shell.h"
#include "store/app_services/installed_paths.h"
#include "store/app_services/monitor_threads.h"
#include "store/app_services/timings.h"

namespace korvane::agent_sessions {
class AgentLauncher;
}
namespace korvane::commands {
class ConfigWriteServices;
}
namespace korvane::records {
struct StateJson;
}

namespace korvane::app_services {

// What the time limits count on. The monitors measure their limits on `steady`;
// a stage run's activity is measured on `system`, since the MCP server notes
// calls in wall time, which the page shows as "when". The task list tells
// settled file stamps from fresh ones on `files`, the clock the file system
// stamps its times with. Tests hand in clocks they move themselves, so a limit
// strikes once the agent has done what the test waits for, however slowly a
// busy machine started it, and a window passes without waiting for it.
struct Clocks {
  std::function<std::chrono::steady_clock::time_point()> steady = [] { return std::chrono::steady_clock::now(); };
  std::function<std::chrono::system_clock::time_point()> system = [] { return std::chrono::system_clock::now(); };
  std::function<std::int64_t()> files = [] { return platform::file_clock_now_ns(); };
};

// Queues an item for its grooming agent; rebuilds the queue after an opening.
struct GroomingHooks {
  std::function<void(const platform::AppHandlePtr& app, std::string_view item_id)> enqueue;
  std::function<void(const platform::AppHandlePtr& app)> resume_after_open;
};

// The staleness check a project's opening asks of the curator.
using CuratorOpenRefresh = std::function<void(const platform::AppHandlePtr& app)>;

// Counts a completed task and may start its consolidation.
using ConsolidationTrigger = std::function<void(
    const platform::AppHandlePtr& app, const std::filesystem::path& root, std::string_view task_id,
    const records::StateJson& task, std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token)>;

// An empty hook does nothing, no launcher fails every start with
// agent_sessions::kNoAgentLauncher, and no settings-write services stand for the
// built-in ones: what a default value gives a test that needs none of them.
struct Services {
  std::shared_ptr<agent_sessions::AgentLauncher> launcher;
  Clocks clock;
  SessionTimings session_timings;
  // The git children started for this value's state; a call site without a state
  // uses the built-in ones, which these are unless a test shortens them.
  GitTimeLimits git_time_limits;
  MonitorTimings monitor_timings;
  SuggestionMonitorTimings suggestion_timings;
  GroomingHooks grooming;
  CuratorOpenRefresh curator_open_refresh;
  ConsolidationTrigger consolidation_trigger;
  // What a settings write sets off in other subsystems; null: the built-in ones.
  std::shared_ptr<commands::ConfigWriteServices> config_writes;
  // The monitors started under this value and its copies; whoever ends the
  // run stops and joins them before the state goes.
  std::shared_ptr<MonitorThreads> monitors = std::make_shared<MonitorThreads>();
  // Settled by the setup hook and read by every agent start; shared by the copies.
  std::shared_ptr<InstalledPaths> installed = std::make_shared<InstalledPaths>();
};

}  // namespace korvane::app_services
