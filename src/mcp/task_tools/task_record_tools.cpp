// korvane_list_tasks, korvane_read_task, korvane_create_task,
// korvane_cancel_task and korvane_delete_task: the orchestrator's view of the
// task store and its ways to add and close tasks.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "pipeline/stage_pipeline/closing/cancel_task.h"
#include "pipeline/stage_pipeline/closing/delete_task.h"
#include "pipeline/stage_pipeline/creation/new_task_files.h"
#include "pipeline/stage_pipeline/task_list/task_list.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/task_tools/store_changes.h"
#include "mcp/task_tools/task_json.h"
#include "mcp/task_tools/task_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "records/task_id/task_id.h"
#include "store/state/state.h"
#include "git/identity/builder_git_config.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The six fields of a task the agents' listing shows, in its order.
struct ListedTask {
  std::string created_at, id, stage, status, title, updated_at;
  bool operator==(const ListedTask&) const = default;
};

// The last listing's answer, the rows it was written from and the project watcher's count of
// changes to the task store taken before it was listed. While the watcher vouches that nothing
// there changed since, the answer stands without a look at any task; otherwise the task list
// restates each task's files and, when it finds the same rows, the answer is not written again.
struct KeptTaskListing {
  std::mutex mutex;
  fs::path tasks_dir;
  std::optional<platform::SettledChanges> stamp;
  std::vector<ListedTask> rows;
  std::string text;
};

// What the listing reads: the store's entries and each task folder's two files, two levels down.
constexpr int kListedDepth = 2;

// The last answer while the watcher vouches that nothing changed below the store since
// it was listed; none otherwise. Reads no file: a watcher's count is kept in memory.
std::optional<ToolOutcome> kept_task_listing(KeptTaskListing& kept, const platform::AppHandlePtr& app) {
  auto state = tool_app_state(app);
  if (!state) return std::nullopt;
  const auto tasks_dir = (*state)->tasks_dir();
  if (!tasks_dir) return std::nullopt;
  const auto stamp = settled_changes_below(**state, *tasks_dir, kListedDepth);
  if (!stamp) return std::nullopt;
  std::lock_guard held(kept.mutex);
  if (kept.tasks_dir != *tasks_dir || kept.stamp != stamp) return std::nullopt;
  return tool_text_result(kept.text);
}

// The task list's own rows, so a listing while nothing changed reads no task file again
// and the agents see the tasks the builder's list shows (a task reached through a symbolic
// link is left out of both). Sorted by id in byte order, so the answer does not depend on
// the order the file system lists the folders in.
ToolOutcome list_tasks(KeptTaskListing& kept, const platform::AppHandlePtr& app) {
  auto state = KORVANE_TRY(tool_app_state(app));
  const fs::path tasks_dir = KORVANE_TRY(state->tasks_dir());
  // Taken before the listing, so a change made while it runs shows at the next call.
  const auto stamp = settled_changes_below(*state, tasks_dir, kListedDepth);
  if (stamp) {
    std::lock_guard held(kept.mutex);
    if (kept.tasks_dir == tasks_dir && kept.stamp == stamp) return tool_text_result(kept.text);
  }
  auto listed = KORVANE_TRY(stage_pipeline::list_tasks(*state, tasks_dir));
  std::vector<ListedTask> rows;
  rows.reserve(listed.size());
  for (auto& task : listed) {
    rows.push_back({std::move(task.created_at), std::move(task.id), std::move(task.stage), std::move(task.status),
                    std::move(task.title), std::move(task.updated_at)});
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  {
    std::lock_guard held(kept.mutex);
    if (kept.tasks_dir == tasks_dir && kept.rows == rows) {
      kept.stamp = stamp;
      return tool_text_result(kept.text);
    }
  }
  json summaries = json::array();
  for (const auto& task : rows) {
    summaries.push_back(json{{"createdAt", task.created_at},
                             {"id", task.id},
                             {"stage", task.stage},
                             {"status", task.status},
                             {"title", task.title},
                             {"updatedAt", task.updated_at}});
  }
  std::string text = to_pretty_json(summaries);
  std::lock_guard held(kept.mutex);
  kept.tasks_dir = tasks_dir;
  kept.stamp = stamp;
  kept.rows = std::move(rows);
  kept.text = text;
  return tool_text_result(std::move(text));
}

ToolOutcome read_task(const platform::AppHandlePtr& app, const json& arguments) {
  const auto id = KORVANE_TRY(required_string_arg(arguments, "id"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, id));
  return tool_text_result(KORVANE_TRY(loaded_task_text(folder)));
}

// Level-two headings of the description become level-three ones: the
// description stands under the document's own "## Story Brief".
std::string demote_description_headings(std::string description) {
  if (description.empty()) return description;
  std::string out;
  out.reserve(description.size() + 8);
  std::size_t from = 0;
  while (true) {
    const std::size_t found = description.find("\n## ", from);
    if (found == std::string::npos) break;
    out.append(description, from, found - from);
    out += "\n### ";
    from = found + 4;
  }
  out.append(description, from);
  if (out.starts_with("## ")) out.insert(0, "#");
  return out;
}

ToolOutcome create_task(const platform::AppHandlePtr& app, const json& arguments) {
  const auto title = KORVANE_TRY(required_string_arg(arguments, "title"));
  const std::string description = optional_string_arg(arguments, "description").value_or("");
  const std::string task_type = optional_string_arg(arguments, "task_type").value_or("task");
  auto state = KORVANE_TRY(tool_app_state(app));
  const fs::path tasks_dir = KORVANE_TRY(state->tasks_dir());

  creation::NewTaskInput input;
  input.title = title;
  input.type = task_type;
  input.priority = "normal";
  input.source = "manual";
  input.initial_context = demote_description_headings(description);
  if (auto root = state->current_repo_path()) input.creator_handle = identity::current_builder_handle(*state, *root);
  const auto created = KORVANE_TRY(creation::write_new_task_files(*state, tasks_dir, input));

  auto text = KORVANE_TRY(loaded_task_text(created.folder));
  emit_to_frontend(app, "mcp:task-created", json{{"taskId", created.id}});
  return tool_text_result(std::move(text));
}

ToolOutcome cancel_task(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto reason = optional_string_arg(arguments, "reason");
  const auto duplicate_of = optional_string_arg(arguments, "duplicate_of");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir_to_change(*state, task_id));
  auto task = KORVANE_TRY(task_store::read_state_json(folder));
  // A cancellation that will be refused must not stop the task's agents first.
  KORVANE_TRY(stage_pipeline::check_task_cancellable(task, reason));
  KORVANE_TRY(state->stop_task_sessions(task_id));
  KORVANE_TRY(stage_pipeline::mark_task_cancelled(folder, task, reason, duplicate_of));
  auto text = KORVANE_TRY(loaded_task_text(folder));
  emit_to_frontend(app, "korvane:task-cancelled", json{{"taskId", task_id}});
  return tool_text_result(std::move(text));
}

ToolOutcome delete_task(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  KORVANE_TRY(validate_task_id(task_id));
  auto state = KORVANE_TRY(tool_app_state(app));
  const fs::path folder = KORVANE_TRY(state->tasks_dir()) / task_id;
  KORVANE_TRY(state->stop_task_sessions(task_id));
  KORVANE_TRY(stage_pipeline::remove_task_dir(folder));
  emit_to_frontend(app, "korvane:task-deleted", json{{"taskId", task_id}});
  return tool_text_result("Task " + task_id + " deleted");
}

}  // namespace

void add_task_record_tools(ToolTable& table) {
  auto kept = std::make_shared<KeptTaskListing>();
  table["korvane_list_tasks"].handler = [kept](const platform::AppHandlePtr& app, const json&) {
    return list_tasks(*kept, app);
  };
  table["korvane_list_tasks"].kept = [kept](const platform::AppHandlePtr& app, const json&) {
    return kept_task_listing(*kept, app);
  };
  table["korvane_read_task"].handler = read_task;
  table["korvane_create_task"].handler = create_task;
  table["korvane_cancel_task"].handler = cancel_task;
  table["korvane_delete_task"].handler = delete_task;
  add_issue_link_tools(table);
}

}  // namespace korvane::mcp
