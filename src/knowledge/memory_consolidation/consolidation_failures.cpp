// Reporting, listing, retrying and dismissing failed consolidations.
#include "knowledge/memory_consolidation/consolidation_failures.h"

#include <algorithm>
#include <optional>

#include "store/memory/memory_lock.h"
#include "knowledge/memory_consolidation/consolidation_events.h"
#include "knowledge/memory_consolidation/consolidation_launch.h"
#include "records/task_id/task_id.h"
#include "store/state/state.h"

namespace korvane::memory_consolidation {
namespace {

namespace fs = std::filesystem;

// Keeps the failed consolidations in the project's memory metadata and moves them along by two
// flags, retried and dismissed. Each change made here takes the memory lock, loads the metadata
// afresh, edits that copy and saves it under the same lock. A retry does this twice, with the
// agent's start in between and the lock free: mark_retried before it, dismiss_after_start once it
// has succeeded.
std::string not_found_text(std::string_view id) { return "Consolidation failure not found: " + std::string(id); }

// The task of the first record with `id`, after marking it retried and saving.
Result<std::string> mark_retried(const fs::path& root, state::AppState& state, std::string_view id) {
  // Taken before the load, so that no other holder of the lock can save between this load and the
  // save below and have its change overwritten. It is released on return, before the agent starts.
  const memory::MemoryLock held = KORVANE_TRY(memory::lock_memory(root));
  memory::ProjectMemoryMeta meta = memory::load_project_memory_meta(root);
  if (!meta.consolidation_failures) return fail(not_found_text(id));
  auto& failures = *meta.consolidation_failures;
  const auto found = std::find_if(failures.begin(), failures.end(),
                                  [&](const memory::ConsolidationFailure& failure) { return failure.id == id; });
  if (found == failures.end()) return fail(not_found_text(id));
  // project.json travels through git: its task id becomes a path and an agent's owner.
  KORVANE_TRY(validate_task_id(found->task_id));
  // A retry while the task's consolidation still runs would write every entry twice.
  KORVANE_TRY(refuse_if_consolidating(state, root, found->task_id));
  // Set only after both checks, so a refused retry returns with the stored record unchanged.
  found->retried = true;
  const std::string task_id = found->task_id;
  KORVANE_TRY(memory::save_project_memory_meta(root, meta, held));
  return task_id;
}

// The agent is already running when this is called, so a failure here becomes a warning and the
// caller still gets the start's message.
void dismiss_after_start(const fs::path& root, std::string_view id) {
  auto held = memory::lock_memory(root);
  if (!held) {
    consolidation_warning("[memory] failed to dismiss retried consolidation failure: " + held.error());
    return;
  }
  // Loaded again rather than carried over from mark_retried: the lock was free during the start,
  // and a record added meanwhile would be lost.
  memory::ProjectMemoryMeta meta = memory::load_project_memory_meta(root);
  if (!meta.consolidation_failures) return;
  for (auto& failure : *meta.consolidation_failures)
    if (failure.id == id) failure.dismissed = true;
  if (auto saved = memory::save_project_memory_meta(root, meta, *held); !saved)
    consolidation_warning("[memory] failed to dismiss retried consolidation failure: " + saved.error());
}

}  // namespace

void report_failed_consolidation(const platform::AppHandlePtr& app, const fs::path& root, std::string_view task_id,
                                 std::string_view error) {
  consolidation_warning("[memory] Consolidation failed for " + std::string(task_id) + ": " + std::string(error));
  if (auto kept = memory::record_consolidation_failure(root, task_id, error); !kept)
    consolidation_warning("[memory] failed to persist consolidation failure: " + kept.error());
  // Sent last: when the front end hears of the failure, the attempt to store it is over and a
  // fresh listing can show it.
  emit_consolidation_failed(app, task_id, error);
}

// Only the dismissed flag hides a record. One that was retried without a successful start stays
// listed, next to any new record of that second failure.
std::vector<memory::ConsolidationFailure> listed_consolidation_failures(const fs::path& root) {
  const memory::ProjectMemoryMeta meta = memory::load_project_memory_meta(root);
  std::vector<memory::ConsolidationFailure> listed;
  if (!meta.consolidation_failures) return listed;
  for (const auto& failure : *meta.consolidation_failures)
    if (!failure.dismissed) listed.push_back(failure);
  return listed;
}

Result<std::string> retry_consolidation_failure(const platform::AppHandlePtr& app, state::AppState& state,
                                                const fs::path& root, std::string_view id) {
  // An error here ends the retry before anything is launched.
  const std::string task_id = KORVANE_TRY(mark_retried(root, state, id));
  std::optional<std::uint16_t> port;
  std::optional<std::string> token;
  // A port or token that cannot be had does not stop the retry: it stays empty, and the start goes
  // on with a warning and without an MCP binding.
  if (auto known = state.mcp_port()) port = *known;
  if (auto known = state.mcp_token()) token = std::move(*known);
  auto started = start_consolidation_session(app, state, root, task_id, port, std::move(token));
  if (!started) {
    // A start that lost the race with another start of the task failed nothing.
    if (!is_already_running_refusal(started.error()))
      (void)memory::record_consolidation_failure(root, task_id, started.error());
    return fail(started.error());
  }
  // Reached only after a successful start; on the error path the old record keeps its retried flag
  // but is not dismissed.
  dismiss_after_start(root, id);
  return started;
}

Result<void> dismiss_consolidation_failure(const fs::path& root, std::string_view id) {
  const memory::MemoryLock held = KORVANE_TRY(memory::lock_memory(root));
  memory::ProjectMemoryMeta meta = memory::load_project_memory_meta(root);
  bool matched = false;
  // Runs through the whole list without stopping at a match, unlike mark_retried, which takes the
  // first record only.
  if (meta.consolidation_failures)
    for (auto& failure : *meta.consolidation_failures)
      if (failure.id == id) {
        failure.dismissed = true;
        matched = true;
      }
  if (!matched) return fail(not_found_text(id));
  return memory::save_project_memory_meta(root, meta, held);
}

}  // namespace korvane::memory_consolidation
