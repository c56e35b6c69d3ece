// korvane_consolidation_complete: the consolidator has merged a task into the
// memory; the task is stamped, a history row appended, the memory view told.
#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "mcp/memory_feedback/memory_feedback_tools.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/memory/memory_store.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

// Negative counts are stored as 0, counts past the 32-bit range as its largest value.
std::uint32_t stored_count(std::int64_t count) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::uint32_t>::max()));
}

void append_history_row(state::AppState& state, memory::ConsolidationSummary summary) {
  auto root = state.current_repo_path();
  if (!root) return;
  // The feedback sweep saves its position into the same file under this lock.
  auto held = state.memory_store_mutex.lock();
  if (held.poisoned()) {
    logging::log_warn("korvane_lib::memory", "[memory] failed to append consolidation history row",
                      {{"error", "memory_store_mutex poisoned"}});
    return;
  }
  // Another korvane process's feedback sweep saves its position into this file under the keyed lock.
  auto counts = memory::lock_memory_counts(*root);
  if (!counts) {
    logging::log_warn("korvane_lib::memory", "[memory] failed to append consolidation history row",
                      {{"error", counts.error()}});
    return;
  }
  memory::ProjectMemoryMeta meta = memory::load_project_memory_meta(*root);
  meta.append_consolidation_row(memory::serialize_consolidation_summary(summary));
  if (auto saved = memory::save_project_memory_meta(*root, meta); !saved)
    logging::log_warn("korvane_lib::memory", "[memory] failed to append consolidation history row",
                      {{"error", saved.error()}});
}

}  // namespace

ToolOutcome consolidation_complete(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto task_id = required_string_arg(arguments, "task_id");
  if (!task_id) return fail(task_id.error());
  const std::int64_t created = optional_integer_arg(arguments, "memories_created").value_or(0);
  const std::int64_t updated = optional_integer_arg(arguments, "memories_updated").value_or(0);
  const std::int64_t archived = optional_integer_arg(arguments, "memories_archived").value_or(0);

  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  auto folder = resolve_task_dir(*state, *task_id);
  if (!folder) return fail(folder.error());
  // RFC 3339 with "+00:00": the form consolidatedAt has always been stored in.
  const std::string consolidated_at = now_rfc3339_offset();
  auto written = task_store::update_state_json(*folder, [&](records::StateJson& task) -> Result<void> {
    task.consolidated_at = consolidated_at;
    return {};
  });
  if (!written) return fail(written.error());

  append_history_row(*state,
                     {*task_id, consolidated_at, stored_count(created), stored_count(updated), stored_count(archived)});
  emit_to_frontend(app, "memory:consolidated",
                   {{"taskId", *task_id},
                    {"memoriesCreated", created},
                    {"memoriesUpdated", updated},
                    {"memoriesArchived", archived}});
  return tool_text_result("Consolidation complete for " + *task_id + ": " + std::to_string(created) + " created, " +
                          std::to_string(updated) + " updated, " + std::to_string(archived) + " archived.");
}

}  // namespace korvane::mcp
