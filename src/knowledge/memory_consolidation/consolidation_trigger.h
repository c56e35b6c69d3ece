// When a completed task is consolidated: the counter of completed tasks in
// project.json and the task's workflow tier decide, and a due run starts on a
// thread of its own, so the completion never waits for the agent. The memory
// folder sits below the agent launches, so its seam maybe_trigger_consolidation
// reaches this through the consolidation hook of the services value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agents/monitors/monitor_thread.h"
#include "store/memory/memory_service.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"
#include "store/app_services/services.h"

namespace korvane::memory_consolidation {

// From the counter before this completion and the task's tier: whether to
// consolidate now, and the counter after. "full" always runs and "trivial"
// never; any other tier, or none, runs once the counter has reached 2.
struct ConsolidationDecision {
  bool consolidate = false;
  std::uint32_t counter = 0;
};
ConsolidationDecision decide_consolidation(std::uint32_t counter, const records::StateJson& task);

// Counts the completion and, when a run is due, starts the start thread, or,
// while a triggered run of the project goes on, leaves the task as the one that
// runs after it (consolidation_queue.h). Never fails towards its caller;
// everything that goes wrong is logged.
void trigger_consolidation(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                           std::string_view task_id, const records::StateJson& task,
                           std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token);

// The start thread's body: start_consolidation_session, its message logged, or
// its failure reported and kept (a refusal because a run of the task is already
// under way is only logged: that run consolidates the task). When the run ends,
// or fails to start, the task that waited meanwhile starts the same way.
void launch_consolidation(agent_monitors::MonitorClock& clock, const std::filesystem::path& root,
                          const std::string& task_id, std::optional<std::uint16_t> mcp_port,
                          std::optional<std::string> mcp_token);

// The hook that makes maybe_trigger_consolidation run trigger_consolidation.
app_services::ConsolidationTrigger consolidation_trigger();

}  // namespace korvane::memory_consolidation
