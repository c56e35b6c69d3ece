// korvane_sync_worktree: the task's base branch merged into its worktree now,
// with one line of guidance for the agent whatever the merge gave.
#include <string>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "pipeline/stage_pipeline/approval/worktree_staleness.h"
#include "mcp/task_tools/task_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;
namespace sync = records::worktree_sync;

// Merges a task's base branch into its worktree and tells the agent what to do next. The handler
// resolves the repository, the folder and the task's state, runs the sync, and turns the reply
// into one text. Soft failures and conflicts are replies too, so they come back as ordinary
// answers with instructions; only an error from the sync itself can fail the call at that point.
constexpr std::string_view kNoWorktree = "Task does not use a worktree";

// The branch is picked at compile time for each alternative of the reply, so each one reads only
// fields its own type has. With merged_commits 3 and base_branch "main", the text begins "Synced:
// pulled 3 commit(s) from main".
std::string guidance(const records::WorktreeSyncReply& reply) {
  return std::visit(
      [](const auto& outcome) -> std::string {
        using Outcome = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<Outcome, sync::Synced>) {
          return "Synced: pulled " + std::to_string(outcome.merged_commits) + " commit(s) from " + outcome.base_branch +
                 " into your worktree. You are up to date \u2014 continue your work.";
        } else if constexpr (std::is_same_v<Outcome, sync::AlreadyUpToDate>) {
          return "Already up to date with " + outcome.base_branch + " \u2014 nothing to pull. Continue your work.";
        } else if constexpr (std::is_same_v<Outcome, sync::SoftFailure>) {
          return "Sync hit a transient issue against " + outcome.base_branch + ": " + outcome.message +
                 ". This is non-blocking \u2014 it is safe to retry the sync or to proceed with your work.";
        } else {
          // This last branch takes whatever alternative the three tests above did not name. A new
          // one with base_branch and message would compile and be described as a conflict, so give
          // it a test of its own.
          return "Sync surfaced a merge conflict against " + outcome.base_branch +
                 " that could not be auto-resolved: " + outcome.message +
                 ". You own the resolution: edit the conflicted files in place, stage them (git add), commit the "
                 "merge, then continue. Do not wait on anyone else to resolve it.";
        }
      },
      reply);
}

ToolOutcome sync_worktree(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto root = KORVANE_TRY(state->current_repo_path());
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const auto task = KORVANE_TRY(task_store::read_state_json(folder));
  auto reply = stage_pipeline::sync_task_worktree(root, task_id, folder, task, app);
  if (!reply) {
    // The case is recognised by the exact error text, so kNoWorktree must stay equal to what
    // sync_task_worktree returns; otherwise a task without a worktree would get an error instead
    // of being told to proceed.
    if (reply.error() == kNoWorktree)
      return tool_text_result("No worktree for this task \u2014 there is nothing to sync. Proceed with your work.");
    return fail(reply.error());
  }
  return tool_text_result(guidance(*reply));
}

}  // namespace

void add_worktree_sync_tool(ToolTable& table) { table["korvane_sync_worktree"].handler = sync_worktree; }

}  // namespace korvane::mcp
