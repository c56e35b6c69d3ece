// korvane_update_backlog_item and korvane_complete_grooming: the grooming
// agent's writes of one item, each followed by a backlog commit request and a
// korvane:backlog-changed event once the item file is stored.
#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_commit.h"
#include "pipeline/backlog/backlog_item_update.h"
#include "pipeline/backlog/backlog_store.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/backlog_tools/backlog_tools.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

using Change = backlog::FieldChange<std::string>;

// A string sets, null clears, any other value (or none) leaves the field.
Change clearable_text(const nlohmann::json& arguments, std::string_view name) {
  const nlohmann::json* value = find_argument(arguments, name);
  // A null pointer means the argument is absent, which differs from a JSON null: {"epic": null}
  // clears the epic, {"epic": "E1"} sets it, and {} or {"epic": 7} leaves it alone.
  if (!value) return {};
  if (value->is_null()) return Change::cleared();
  if (value->is_string()) return Change::set_to(value->get<std::string>());
  return {};
}

// The string elements of an array (others skipped); none for a non-array.
std::optional<std::vector<std::string>> text_list(const nlohmann::json& arguments, std::string_view name) {
  const nlohmann::json* value = find_argument(arguments, name);
  // No value and an empty list are kept apart: a missing argument gives no value, while [] or [3]
  // gives an empty list and ["a", 3, "b"] gives a and b.
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : *value)
    if (element.is_string()) texts.push_back(element.get<std::string>());
  return texts;
}

// The item's write is reported to the sync orchestrator and the front end.
void announce_backlog_change(const platform::AppHandlePtr& app, state::AppState& state, const std::string& id) {
  // Called only after the item file has been stored, so neither the commit request nor the event
  // can speak of a change that failed.
  backlog::request_backlog_commit(state, "update " + id);
  // The event has a null payload: it says that the backlog changed, not which item.
  emit_to_frontend(app, "korvane:backlog-changed", nullptr);
}

}  // namespace

// Gathers the wanted changes from the arguments, applies them to the one item and announces the
// result. Nothing is announced unless the update succeeded, and the answer takes its id and status
// from the item that the update returned.
ToolOutcome update_backlog_item_tool(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto item_id = required_string_arg(arguments, "item_id");
  if (!item_id) return fail(item_id.error());
  // The id is checked before the folder is looked up, so a malformed one never reaches the code
  // that works on item files.
  if (auto valid = backlog::validate_backlog_item_id(*item_id); !valid) return fail(valid.error());
  backlog::BacklogItemChanges changes;
  // The title and type are plain optional texts and have no cleared form, unlike the four fields
  // below them, for which a JSON null is a request of its own.
  changes.title = optional_string_arg(arguments, "title");
  changes.type = optional_string_arg(arguments, "type");
  changes.epic = clearable_text(arguments, "epic");
  changes.module = clearable_text(arguments, "module");
  changes.size = clearable_text(arguments, "size");
  changes.duplicate_of = clearable_text(arguments, "duplicate_of");
  changes.labels = text_list(arguments, "labels");
  changes.depends_on = text_list(arguments, "depends_on");

  // A null app handle and an app without state both end in the same error, and the dereferences
  // below rely on this test.
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  auto folder = backlog::backlog_dir(*state);
  if (!folder) return fail(folder.error());
  auto item = backlog::apply_backlog_item_update(*folder, *item_id, changes);
  if (!item) return fail(item.error());
  announce_backlog_change(app, *state, item->id);
  return tool_text_result("Updated backlog item " + item->id + " (status: " + item->grooming_status + ")");
}

// Follows the same order as the item update: arguments first, then the application state and
// folder, then the write and its announcement. Here the summary is required as well, so grooming
// cannot be completed without one.
ToolOutcome complete_grooming(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto item_id = required_string_arg(arguments, "item_id");
  if (!item_id) return fail(item_id.error());
  if (auto valid = backlog::validate_backlog_item_id(*item_id); !valid) return fail(valid.error());
  auto summary = required_string_arg(arguments, "summary");
  if (!summary) return fail(summary.error());

  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  auto folder = backlog::backlog_dir(*state);
  if (!folder) return fail(folder.error());
  // Marking the item is a separate store operation from a field update, so this tool changes no
  // title, label or other field on the agent's behalf.
  auto item = backlog::mark_grooming_completed(*folder, *item_id, *summary);
  if (!item) return fail(item.error());
  announce_backlog_change(app, *state, item->id);
  return tool_text_result("Grooming completed for " + item->id + " — " + *summary);
}

}  // namespace korvane::mcp
