// The promote_backlog_item body.
#include "commands/backlog/backlog_promotion.h"

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_commit.h"
#include "pipeline/backlog/backlog_store.h"
#include "commands/backlog/backlog_write_error.h"
#include "commands/tasks/creation/base_branch_override.h"
#include "pipeline/stage_pipeline/creation/new_task_files.h"
#include "commands/tasks/creation/repo_branches.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "git/identity/github_handle.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/load_task.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands {

// Makes a task out of a backlog item and writes the link back into the item. The task files are
// written inside the callback that edits the item, so the check for an earlier promotion, the new
// task and the recorded id belong to one rewrite. Commit requests, telemetry and the front end's
// event come after that rewrite has succeeded. The description built here becomes the task's
// initial context.
std::string promoted_backlog_description(const backlog::BacklogItem& item) {
  std::string text = "Promoted from backlog item `" + item.id + "`.\n\n";
  bool listed = false;
  // The comma joins both assignments into the body of the if, so listed is set only when the
  // bullet is written.
  if (item.epic) text += "- Epic: " + *item.epic + "\n", listed = true;
  if (item.module) text += "- Module: " + *item.module + "\n", listed = true;
  if (!item.labels.empty()) {
    text += "- Labels: ";
    // The separator goes before each label but the first: "ui" and "api" give "ui, api".
    for (std::size_t i = 0; i < item.labels.size(); ++i) text += (i ? ", " : "") + item.labels[i];
    text += "\n";
    listed = true;
  }
  // The blank line closes the bullet list; an item without epic, module or labels gets none.
  if (listed) text += "\n";
  text += "Original paste from the builder:\n\n";
  std::string_view rest = item.raw_text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Text pasted with CRLF endings would otherwise keep a carriage return in each quoted line.
    // "a\r\n\nb" becomes "> a", "> " and "> b", and a final newline adds no extra quoted line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    text += "> " + std::string(line) + "\n";
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return text;
}

Result<records::TaskDetail> promote_backlog_item(const platform::AppHandlePtr& app, state::AppState& state,
                                                 std::string_view item_id,
                                                 const std::optional<std::string>& base_branch_override) {
  KORVANE_TRY(backlog::validate_backlog_item_id(item_id));
  const auto folder = KORVANE_TRY(backlog::backlog_dir(state));
  // Declared outside the callback because it also tells, afterwards, whether the task was made
  // before a failure.
  std::optional<creation::NewTaskFolder> task;
  auto promoted =
      backlog::update_backlog_item_checked(folder, item_id, [&](backlog::BacklogItem& item) -> Result<void> {
        // Tested on the item handed to the callback, not on an earlier read, so a promotion that
        // has just finished is seen.
        if (item.promoted_task_id) return fail("Backlog item already promoted to task " + *item.promoted_task_id);
        const auto root = state.current_repo_path();
        const worktree::GitTimeLimits limits = state.services()->git_time_limits;
        // With no open project the branch list and the path are empty, and the override is still
        // put through the same validation.
        const auto branches = root ? creation::list_repo_branches(*root, limits) : std::vector<std::string>();
        const auto base_branch = KORVANE_TRY(creation::validate_base_branch_override(
            base_branch_override, branches, root ? *root : std::filesystem::path(), limits));
        // The branch and the tasks folder are settled before any task file is written, so a
        // failure in either leaves no task behind.
        const auto tasks_dir = KORVANE_TRY(state.tasks_dir());
        std::optional<std::string> creator;
        if (root) {
          // The creator is optional: when no handle can be resolved it stays empty and the
          // promotion goes on.
          if (auto handle = identity::resolve_github_handle(state, *root)) creator = std::move(*handle);
        }
        task = KORVANE_TRY(
            creation::write_new_task_files(state, tasks_dir,
                                           creation::NewTaskInput{.title = item.title,
                                                                  .type = item.type,
                                                                  .priority = "normal",
                                                                  .source = "backlog",
                                                                  .source_system = std::nullopt,
                                                                  .source_id = item.id,
                                                                  .source_url = std::nullopt,
                                                                  .initial_context = promoted_backlog_description(item),
                                                                  .images = {},
                                                                  .follows_from = std::nullopt,
                                                                  .creator_handle = creator,
                                                                  .base_branch_override = base_branch}));
        // Nothing in the callback can fail after the task exists; what remains is the store's
        // write of the item.
        item.promoted_task_id = task->id;
        return {};
      });
  if (!promoted) {
    // No task means the failure came earlier, so its message is passed on unchanged. With a task,
    // a failed item write is reworded to say that it came after promotion.
    if (!task) return fail(promoted.error());
    return fail(reworded_write_error(promoted.error(), item_id, "Failed to write backlog item after promotion: "));
  }

  backlog::request_backlog_commit(state, "promote " + std::string(item_id) + " -> " + task->id);
  telemetry::track(state, "backlog.used", {{"action", "promoted"}, {"item_id", item_id}, {"task_id", task->id}});
  // A second request beside the backlog one: that covers the changed item, this one the new task's
  // files.
  sync::request_task_artifact_commit(state, task->id, "create " + task->id + " from backlog");
  emit_to_frontend(app, "korvane:backlog-changed", nullptr);
  // Loaded from the task's folder, so the answer shows what was stored rather than the input
  // above.
  return task_store::load_task(task->folder);
}

}  // namespace korvane::commands
