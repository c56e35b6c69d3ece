// The consolidation counter, the decision, the start thread and the hook.
#include "knowledge/memory_consolidation/consolidation_trigger.h"

#include <limits>
#include <utility>

#include "store/memory/memory_lock.h"
#include "store/memory/memory_metadata.h"
#include "knowledge/memory_consolidation/consolidation_events.h"
#include "knowledge/memory_consolidation/consolidation_failures.h"
#include "knowledge/memory_consolidation/consolidation_launch.h"
#include "knowledge/memory_consolidation/consolidation_queue.h"
#include "store/state/state.h"

namespace korvane::memory_consolidation {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kCounterThatRuns = 2;

std::uint32_t raised(std::uint32_t counter) {
  return counter == std::numeric_limits<std::uint32_t>::max() ? counter : counter + 1;
}

// The decision on the counter as stored, the new counter saved under the memory
// lock. A counter that cannot be saved is logged and the decision stands.
ConsolidationDecision count_completion(const fs::path& root, const records::StateJson& task) {
  auto held = memory::lock_memory(root);
  memory::ProjectMemoryMeta meta = memory::load_project_memory_meta(root);
  const ConsolidationDecision decision = decide_consolidation(meta.tasks_since_consolidation, task);
  meta.tasks_since_consolidation = decision.counter;
  Result<void> saved = held ? memory::save_project_memory_meta(root, meta, *held) : Result<void>(fail(held.error()));
  if (!saved) consolidation_warning("[memory] Failed to update project.json counter: " + saved.error());
  return decision;
}

}  // namespace

ConsolidationDecision decide_consolidation(std::uint32_t counter, const records::StateJson& task) {
  const std::string_view tier = task.workflow ? std::string_view(task.workflow->tier) : std::string_view();
  if (tier == "trivial") return {false, raised(counter)};
  if (tier == "full" || counter >= kCounterThatRuns) return {true, 0};
  return {false, raised(counter)};
}

void launch_consolidation(agent_monitors::MonitorClock& clock, const fs::path& root, const std::string& task_id,
                          std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token) {
  // A run that never starts frees the project's slot for the task that waited
  // meanwhile; a state gone has taken its slots with it.
  for (std::optional<std::string> next = task_id; next;) {
    state::AppState* state = clock.now();
    if (!state) return;
    auto after_run = [root, mcp_port, mcp_token](agent_monitors::MonitorClock& ended) {
      state::AppState* still = ended.now();
      if (!still) return;
      if (auto waiting = release_or_next(*still, root))
        launch_consolidation(ended, root, *waiting, mcp_port, mcp_token);
    };
    auto started = start_consolidation_session(clock.app(), *state, root, *next, mcp_port, mcp_token, after_run);
    if (started) {
      consolidation_note("[memory] " + *started);
      return;
    }
    if (is_already_running_refusal(started.error()))
      consolidation_note("[memory] " + started.error());
    else
      report_failed_consolidation(clock.app(), root, *next, started.error());
    next = release_or_next(*state, root);
  }
}

void trigger_consolidation(const platform::AppHandlePtr& app, const fs::path& root, std::string_view task_id,
                           const records::StateJson& task, std::optional<std::uint16_t> mcp_port,
                           std::optional<std::string> mcp_token) {
  const ConsolidationDecision decision = count_completion(root, task);
  const std::string id(task_id);
  if (!decision.consolidate) {
    consolidation_note("[memory] Consolidation skipped for " + id + " (counter: " + std::to_string(decision.counter) +
                       ")");
    return;
  }
  consolidation_note("[memory] Consolidation triggered for " + id);
  // Each run is a paid agent run: while one of the project's runs goes on, the newest due task
  // waits for its end in place of any that waited before it.
  // Runs start on the state's monitor threads: without one nothing could start.
  const auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return;
  if (!claim_or_wait(*state, root, id)) {
    consolidation_note("[memory] Consolidation of " + id + " waits for the run under way");
    return;
  }
  auto launched = agent_monitors::start_monitor(
      app, "consolidation start",
      [root, id, mcp_port, mcp_token = std::move(mcp_token)](agent_monitors::MonitorClock& clock) mutable {
        launch_consolidation(clock, root, id, mcp_port, std::move(mcp_token));
      });
  // Without a thread there is no start: kept as a failed one, for a retry.
  if (!launched) {
    report_failed_consolidation(app, root, id, launched.error());
    (void)release_or_next(*state, root);
  }
}

app_services::ConsolidationTrigger consolidation_trigger() { return &trigger_consolidation; }

}  // namespace korvane::memory_consolidation
