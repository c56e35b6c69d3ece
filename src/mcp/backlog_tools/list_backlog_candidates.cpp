// korvane_list_backlog_candidates: the items and recent tasks a grooming agent
// compares its item with, filtered by title. Both are read from every item's and
// every task's file, so the last answer is kept, and given again for the same
// arguments while the project watcher vouches that neither folder has changed.
#include <filesystem>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_candidates.h"
#include "pipeline/backlog/backlog_store.h"
#include "base/codec/json_emit.h"
#include "mcp/backlog_tools/backlog_tools.h"
#include "mcp/task_tools/store_changes.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"

namespace korvane::mcp {

namespace {

// The items are the backlog folder's files; a task's title and change time are its task.md's.
constexpr int kItemDepth = 1;
constexpr int kTaskFileDepth = 2;

}  // namespace

ToolOutcome list_backlog_candidates(KeptCandidates& kept, const platform::AppHandlePtr& app,
                                    const nlohmann::json& arguments) {
  const auto query = optional_string_arg(arguments, "query");
  const auto excluded = optional_string_arg(arguments, "exclude_item_id");
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  auto folder = backlog::backlog_dir(*state);
  if (!folder) return fail(folder.error());
  auto tasks_folder = state->tasks_dir();
  if (!tasks_folder) return fail(tasks_folder.error());
  // Taken before the reads, so a change made while they run shows at the next call.
  // A project without a backlog folder yet: the folder above it, one level further.
  std::error_code missing;
  const bool has_folder = std::filesystem::is_directory(*folder, missing);
  const std::filesystem::path stamped = has_folder ? *folder : folder->parent_path();
  const auto item_stamp = settled_changes_below(*state, stamped, has_folder ? kItemDepth : kItemDepth + 1);
  const auto task_stamp = settled_changes_below(*state, *tasks_folder, kTaskFileDepth);
  const bool settled = item_stamp && task_stamp;
  if (settled) {
    std::lock_guard held(kept.mutex);
    if (kept.text && kept.folder == *folder && kept.stamped == stamped && kept.tasks_folder == *tasks_folder &&
        kept.query == query && kept.excluded == excluded && kept.item_stamp == item_stamp &&
        kept.task_stamp == task_stamp)
      return tool_text_result(*kept.text);
  }

  std::vector<backlog::BacklogCandidate> items;
  for (const auto& item : backlog::list_backlog_items(*folder)) {
    if (items.size() == backlog::kCandidateListLimit) break;
    if (excluded && item.id == *excluded) continue;
    if (!backlog::contains_ignore_case(item.title, query)) continue;
    items.push_back(backlog::candidate_of_item(item));
  }
  const auto tasks = backlog::find_recent_tasks_matching(*tasks_folder, query);
  std::string text;
  try {
    text = to_pretty_json(backlog::serialize_backlog_candidates(items, tasks));
  } catch (const std::exception& error) {
    return fail(std::string("Failed to serialize backlog candidates: ") + error.what());
  }
  std::lock_guard held(kept.mutex);
  kept.text.reset();
  if (settled) {
    kept.folder = *folder;
    kept.stamped = stamped;
    kept.tasks_folder = *tasks_folder;
    kept.query = query;
    kept.excluded = excluded;
    kept.item_stamp = item_stamp;
    kept.task_stamp = task_stamp;
    kept.text = text;
  }
  return tool_text_result(std::move(text));
}

}  // namespace korvane::mcp
