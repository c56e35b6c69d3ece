// korvane_remember: one call stores, rewrites, replaces or archives one entry
// of the project memory, under the memory store's lock.
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "mcp/memory_tool/memory_text.h"
#include "mcp/memory_tool/memory_tool.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/tool_arguments.h"
#include "services/telemetry/memory_analytics.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_writes.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// An id argument counts only as a text that is not blank, and is used trimmed.
std::optional<std::string> entry_id_arg(const json& arguments, std::string_view name) {
  auto text = optional_string_arg(arguments, name);
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Chooses one of four store operations by which id argument is present: archive_id, update_id,
// supersedes, or none for a new entry. Each branch fills the same three variables, stored, action
// and answer, which the common end uses for telemetry and the reply. A failed step returns at once
// through KORVANE_TRY, so neither is reached after a failure.
ToolOutcome remember(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  // An importance that cannot be read as a number counts as not given. The order of precedence is
  // argument, trailer, 0.5: an argument of 0.9 beats a trailer of 0.3, and without the argument
  // 0.3 is used.
  const std::optional<float> given_importance = importance_value(find_argument(arguments, "importance"));
  const auto update_id = entry_id_arg(arguments, "update_id");
  const auto supersedes = entry_id_arg(arguments, "supersedes");
  const auto archive_id = entry_id_arg(arguments, "archive_id");
  // Blank ids were already turned into none, so an agent may send empty texts for the ids it does
  // not use.
  if (int{update_id.has_value()} + int{supersedes.has_value()} + int{archive_id.has_value()} > 1)
    return fail("update_id, supersedes, and archive_id are mutually exclusive \u2014 pass at most one.");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto root = KORVANE_TRY(state->current_repo_path());
  memory::MemoryEntriesCache& cache = memory::memory_entries_cache(*state);

  // Named so that the lock lasts until the function returns, covering the store call and the
  // telemetry after it.
  const auto held = KORVANE_TRY(state->memory_store_mutex.lock_or_fail("memory_store_mutex poisoned: "));
  std::string action;
  std::string answer;
  memory::StoredMemory stored;
  // Archiving needs no content, which is why content is required only in the other branch.
  if (archive_id) {
    stored = KORVANE_TRY(memory::memory_store_archive(app, cache, root, *archive_id));
    action = "archive";
    answer = "Memory entry archived (" + stored.entry_id + "); " + stored.view_file + " regenerated.";
  } else {
    const auto content = KORVANE_TRY(required_string_arg(arguments, "content"));
    auto [summary, body, trailer_importance] = summary_and_body(content);
    // A trailer an agent copied from a view speaks for the importance it left out.
    const float importance = given_importance.value_or(trailer_importance.value_or(0.5f));
    // The summary is copied because the answer for a new entry quotes it; the body is not used
    // again and is moved.
    const memory::MemoryText text{summary, std::move(body), importance};
    if (update_id) {
      // A rewrite is not given the task id, unlike the supersede and insert calls.
      stored = KORVANE_TRY(memory::memory_store_update(app, cache, root, *update_id, text));
      action = "edit";
      answer = "Memory entry updated (" + stored.entry_id + "); " + stored.view_file + " regenerated.";
    } else if (supersedes) {
      stored = KORVANE_TRY(memory::memory_store_supersede(app, cache, root, *supersedes, text, task_id));
      action = "supersede";
      answer =
          "Memory entry " + stored.entry_id + " supersedes " + *supersedes + "; " + stored.view_file + " regenerated.";
    } else {
      // Required only for a new entry; a category sent along with update_id or supersedes is not
      // read.
      const auto category = KORVANE_TRY(required_string_arg(arguments, "category"));
      stored = KORVANE_TRY(memory::memory_store_insert(app, cache, root, category, text, task_id));
      action = "remember";
      // Rounded to one decimal in the answer alone: 0.72 shows as 0.7, while the store was handed
      // the unrounded value.
      answer = fmt::format("Memory stored in {} ({}): \"{}\" [importance: {:.1f}]", stored.view_file, stored.entry_id,
                           summary, importance);
    }
  }
  telemetry::track_memory_used(*state, action, stored.entry_id, task_id);
  return tool_text_result(std::move(answer));
}

}  // namespace

void add_memory_tool(ToolTable& table) { table["korvane_remember"].handler = remember; }

}  // namespace korvane::mcp
