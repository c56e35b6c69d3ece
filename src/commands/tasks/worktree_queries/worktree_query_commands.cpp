// Command bodies of the worktree and repository queries: the task lookup, then the query.
#include "commands/tasks/worktree_queries/worktree_query_commands.h"

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "base/codec/record.h"
#include "commands/reply/command_reply.h"
#include "commands/tasks/creation/repo_branches.h"
#include "commands/tasks/worktree_queries/diff_stats.h"
#include "commands/tasks/worktree_queries/file_lines.h"
#include "commands/tasks/worktree_queries/task_diff.h"
#include "pipeline/stage_pipeline/approval/worktree_staleness.h"
#include "knowledge/project_knowledge/worktree_assets.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "records/task_id/task_id.h"
#include "store/task_store/task_folder.h"
#include "git/worktree/repo_queries.h"

namespace korvane::commands {
namespace {

using stage_pipeline::sync_task_worktree;
using stage_pipeline::worktree_staleness;

using codec::command_arg;
using codec::CommandArgs;

// Answers questions about the open repository and about single tasks with JSON text. The
// dispatcher admits a fixed list of names, and run picks the branch by name, reads the arguments,
// loads the task through look_up where one is needed and calls the query. The first error ends the
// command and becomes its reply. TaskLookup carries what the task queries share: the project root,
// the task's folder and its recorded state.
struct TaskLookup {
  std::filesystem::path root;
  std::filesystem::path folder;
  records::StateJson state;
};

// The order decides which error is reported: an unknown task comes before a missing project, and
// both before an unreadable state file. The state is read anew on each call, so a query works with
// what is on disk at that moment.
Result<TaskLookup> look_up(state::AppState& app_state, const std::string& id) {
  auto folder = KORVANE_TRY(task_store::existing_task_folder(app_state, id));
  auto root = KORVANE_TRY(app_state.current_repo_path());
  auto state = KORVANE_TRY(task_store::read_state_json(folder));
  return TaskLookup{std::move(root), std::move(folder), std::move(state)};
}

// A missing or null flag shows only what is committed, as the diff view asks by default.
Result<bool> include_working_tree(const CommandArgs& args, const std::string& name) {
  auto flag = KORVANE_TRY(command_arg<std::optional<bool>>(args, "includeWorkingTree", name));
  return flag.value_or(false);
}

// The checked-out branch of the open project; null when git fails or HEAD is detached.
Result<std::string> repo_head_branch(state::AppState& app_state) {
  auto root = KORVANE_TRY(app_state.current_repo_path());
  auto branch = worktree::current_branch(root, app_state.services()->git_time_limits);
  // The answer is JSON text, so this is the bare null value, while a branch name below goes out as
  // a quoted string. git gives the name "HEAD" when no branch is checked out.
  if (!branch || branch->empty() || *branch == "HEAD") return std::string("null");
  return codec::to_compact(*branch);
}

// Branch order matters here. The three repository queries come first because they take no id; the
// code after them requires one. The last command has no name test of its own and takes whatever is
// left.
Result<std::string> run(const platform::AppHandlePtr& app, state::AppState& app_state, const std::string& name,
                        const CommandArgs& args) {
  if (name == "list_repo_branches") {
    auto root = KORVANE_TRY(app_state.current_repo_path());
    return codec::to_compact(creation::list_repo_branches(root, app_state.services()->git_time_limits));
  }
  if (name == "detect_worktree_assets") {
    auto root = KORVANE_TRY(app_state.current_repo_path());
    return codec::to_compact(project_knowledge::detect_worktree_assets(root, app_state.services()->git_time_limits));
  }
  if (name == "get_repo_head_branch") return repo_head_branch(app_state);
  // From here on a missing id is reported before a problem with any other argument.
  auto id = KORVANE_TRY(command_arg<std::string>(args, "id", name));
  if (name == "get_active_task_diff_stats") {
    auto task = KORVANE_TRY(look_up(app_state, id));
    return codec::to_compact(active_task_diff_stats(task.root, id, task.state, app_state.services()->git_time_limits));
  }
  if (name == "get_task_diff") {
    // The flag is read before the lookup, so a bad argument is refused without reading the task's
    // files.
    auto include = KORVANE_TRY(include_working_tree(args, name));
    auto task = KORVANE_TRY(look_up(app_state, id));
    return codec::to_compact(
        compute_task_diff(task.root, id, task.state, include, app_state.services()->git_time_limits));
  }
  if (name == "get_task_file_lines") {
    auto path = KORVANE_TRY(command_arg<std::string>(args, "path", name));
    auto include = KORVANE_TRY(include_working_tree(args, name));
    auto task = KORVANE_TRY(look_up(app_state, id));
    // The inner KORVANE_TRY is needed because this query can refuse, for example for a path
    // outside the worktree. The diff and the counts return plain values and show a failure as
    // empty or zero.
    return codec::to_compact(KORVANE_TRY(
        read_task_file_lines(task.root, id, task.state, path, include, app_state.services()->git_time_limits)));
  }
  if (name == "get_worktree_staleness") {
    auto task = KORVANE_TRY(look_up(app_state, id));
    return codec::to_compact(worktree_staleness(task.root, id, task.state, app_state.services()->git_time_limits));
  }
  // sync_worktree_now: the root is looked up before the task folder.
  KORVANE_TRY(validate_task_id(id));
  // The value is dropped; the call is here for its error alone, because look_up would ask for the
  // task folder first.
  KORVANE_TRY(app_state.current_repo_path());
  auto task = KORVANE_TRY(look_up(app_state, id));
  // Unlike the queries above, the sync also gets the task folder and the app handle.
  auto reply = KORVANE_TRY(sync_task_worktree(task.root, id, task.folder, task.state, app));
  return records::serialize_worktree_sync_reply(reply);
}

}  // namespace

bool dispatch_worktree_query_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply) {
  // Must agree with the names tested in run: a name added only here would fall through to the sync
  // at its end.
  static constexpr std::string_view kNames[] = {
      "get_task_diff",      "get_task_file_lines",  "get_worktree_staleness",     "sync_worktree_now",
      "list_repo_branches", "get_repo_head_branch", "get_active_task_diff_stats", "detect_worktree_assets"};
  return dispatch_area_command<state::AppState>(app, request, reply, kNames, ArgsErrorForm::positioned,
                                                [&](state::AppState& state, const codec::CommandArgs& args) {
                                                  // The list above only admits the command; run gets
                                                  // the name again to choose the branch, and its text
                                                  // or error becomes the reply.
                                                  answer_text(reply, run(app, state, request.command, args));
                                                });
}

}  // namespace korvane::commands
