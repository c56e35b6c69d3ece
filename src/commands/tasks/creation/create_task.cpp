// The create_task command body.
#include "commands/tasks/creation/create_task.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "commands/tasks/creation/base_branch_override.h"
#include "pipeline/stage_pipeline/creation/new_task_files.h"
#include "commands/tasks/creation/repo_branches.h"
#include "git/identity/github_handle.h"
#include "knowledge/project_setup/knowledge_refresh.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/load_task.h"
#include "services/telemetry/activation_milestones.h"
#include "services/telemetry/telemetry.h"

namespace korvane::creation {

// Creates a task folder from the front end's request and answers with the task as loaded from it.
// The tasks folder must resolve before anything starts, and the base-branch override is checked
// before files are written, so a bad branch name leaves no half-made task. A missing repository is
// tolerated: the branch list stays empty and the creator's handle unset. The commit request and
// telemetry come last because they need the new task's id.
Result<records::TaskDetail> create_task(const platform::AppHandlePtr& app, state::AppState& state,
                                        const CreateTaskRequest& request) {
  const auto tasks_dir = KORVANE_TRY(state.tasks_dir());
  // Runs on its own and also when the creation then fails.
  project_setup::spawn_project_knowledge_refresh(app, state);

  const std::string type = request.task_type.value_or("task");
  // Kept as a result and not unwrapped, since having no repository is not an error here; each
  // later use tests it first.
  const auto root = state.current_repo_path();
  // Only an override is checked against the branches: without one, no git run.
  const bool overridden =
      request.base_branch_override && !trim_white_space(sanitize_utf8(*request.base_branch_override)).empty();
  const worktree::GitTimeLimits limits = state.services()->git_time_limits;
  const auto branches = root && overridden ? list_repo_branches(*root, limits) : std::vector<std::string>();
  // Called without an override too, where it answers none. With branches main and develop, " main
  // " is stored as "main" and "mian" is refused. An empty list skips that comparison, but the name
  // must still pass git's own check.
  const auto override_name = KORVANE_TRY(validate_base_branch_override(request.base_branch_override, branches,
                                                                       root ? *root : std::filesystem::path(), limits));
  std::optional<std::string> handle;
  if (root) {
    // A handle that cannot be resolved does not stop the creation; the task is then written
    // without a creator.
    if (auto resolved = identity::resolve_github_handle(state, *root)) handle = std::move(*resolved);
  }

  // Missing options get their defaults here: type "task", priority "normal", source "manual" and
  // no images. The title and the other source fields are passed on as given.
  const auto created =
      KORVANE_TRY(write_new_task_files(state, tasks_dir,
                                       NewTaskInput{.title = request.title,
                                                    .type = type,
                                                    .priority = request.priority.value_or("normal"),
                                                    .source = request.source.value_or("manual"),
                                                    .source_system = request.source_system,
                                                    .source_id = request.source_id,
                                                    .source_url = request.source_url,
                                                    .initial_context = request.initial_context,
                                                    .images = request.images.value_or(std::vector<std::string>()),
                                                    .follows_from = std::nullopt,
                                                    .creator_handle = handle,
                                                    .base_branch_override = override_name}));

  sync::request_task_artifact_commit(state, created.id, "create");
  telemetry::track(state, "task.created", {{"task_id", created.id}, {"task_type", type}});
  telemetry::plg_count_task_attempt(state);
  // Loading from the folder makes the answer show what was really stored, defaults included, and a
  // failure to read it back is returned although the task exists.
  return task_store::load_task(created.folder);
}

}  // namespace korvane::creation
