// korvane_list_backlog_candidates: the items and recent tasks a grooming agent
// compares its item with, filtered by title.
#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_candidates.h"
#include "pipeline/backlog/backlog_store.h"
#include "base/codec/json_emit.h"
#include "mcp/backlog_tools/backlog_tools.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"

namespace korvane::mcp {

ToolOutcome list_backlog_candidates(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const auto query = optional_string_arg(arguments, "query");
  const auto excluded = optional_string_arg(arguments, "exclude_item_id");
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  auto folder = backlog::backlog_dir(*state);
  if (!folder) return fail(folder.error());
  auto tasks_folder = state->tasks_dir();
  if (!tasks_folder) return fail(tasks_folder.error());

  std::vector<backlog::BacklogCandidate> items;
  for (const auto& item : backlog::list_backlog_items(*folder)) {
    if (items.size() == backlog::kCandidateListLimit) break;
    if (excluded && item.id == *excluded) continue;
    if (!backlog::contains_ignore_case(item.title, query)) continue;
    items.push_back(backlog::candidate_of_item(item));
  }
  const auto tasks = backlog::find_recent_tasks_matching(*tasks_folder, query);
  try {
    return tool_text_result(to_pretty_json(backlog::serialize_backlog_candidates(items, tasks)));
  } catch (const std::exception& error) {
    return fail(std::string("Failed to serialize backlog candidates: ") + error.what());
  }
}

}  // namespace korvane::mcp
