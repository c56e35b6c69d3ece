// The import_external command body.
#include "commands/tasks/creation/import_external.h"

#include "base/time_text.h"
#include "commands/tasks/creation/base_branch_override.h"
#include "pipeline/stage_pipeline/creation/new_task_files.h"
#include "pipeline/stage_pipeline/creation/new_task_parts.h"
#include "commands/tasks/creation/repo_branches.h"
#include "git/identity/github_handle.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"

namespace korvane::creation {

// An external_title that is present but empty still counts as given and is returned as it is. The
// escaped bytes are the UTF-8 form of the long dash, which keeps the literal independent of the
// source file's encoding.
std::string import_title(const ImportExternalRequest& request) {
  if (request.external_title) return *request.external_title;
  return "Importing " + request.source_id + " \xE2\x80\x94 scoping in progress";
}

// There is no line break at the end. Without a source_url the text stops after the Source ID line,
// with no empty URL entry.
std::string import_body(const ImportExternalRequest& request) {
  std::string body =
      "**Imported Issue**\n- **Source system:** " + request.source_system + "\n- **Source ID:** " + request.source_id;
  if (request.source_url) body += "\n- **Source URL:** " + *request.source_url;
  return body;
}

// The override and the front matter are checked first, then the folder is created, and only then
// is the final document written, since its id comes from the folder.
Result<records::TaskDetail> import_external(state::AppState& state, const ImportExternalRequest& request) {
  const auto root = state.current_repo_path();
  const worktree::GitTimeLimits limits = state.services()->git_time_limits;
  // With no current repository the override is still validated, but against an empty branch list
  // and an empty path.
  const auto branches = root ? list_repo_branches(*root, limits) : std::vector<std::string>();
  const auto override_name = KORVANE_TRY(validate_base_branch_override(request.base_branch_override, branches,
                                                                       root ? *root : std::filesystem::path(), limits));
  // The id and created_by stay blank for now. This draft serves the check below and is completed
  // once the folder exists.
  NewTaskDocument document{.id = "",
                           .title = import_title(request),
                           .type = request.task_type.value_or("task"),
                           .priority = "normal",
                           .source = "imported",
                           .source_system = request.source_system,
                           .source_id = request.source_id,
                           .source_url = request.source_url,
                           .follows_from = std::nullopt,
                           .created_by = std::nullopt,
                           .body = import_body(request)};
  // Front-matter values are checked before anything is created.
  KORVANE_TRY(new_task_md(document));
  const auto tasks_dir = KORVANE_TRY(state.tasks_dir());

  // The slug does not use the placeholder title. For id "42" of system "tracker" without a title
  // it is made from "42 tracker", so the "scoping in progress" wording does not end up in it.
  const std::string slug = task_store::slugify_title(
      request.external_title ? *request.external_title : request.source_id + " " + request.source_system);
  const auto created = KORVANE_TRY(create_new_task_folder(tasks_dir, slug));
  if (root) {
    // A handle that cannot be resolved is no error: created_by stays unset and the import goes on.
    if (auto resolved = identity::resolve_github_handle(state, *root)) document.created_by = std::move(*resolved);
  }
  document.id = created.id;
  // The text is rendered a second time, because id and perhaps created_by have been filled in
  // since the first check.
  KORVANE_TRY(task_store::write_task_document(created.folder, KORVANE_TRY(new_task_md(document))));

  auto task_state = new_task_state(created.id, now_iso8601());
  // The chosen base branch is kept in the state file only. The document has no field for it.
  task_state.worktree_base_branch_override = override_name;
  KORVANE_TRY(task_store::write_state_json(created.folder, task_state));
  sync::request_task_artifact_commit(state, created.id, "import external");
  return task_store::load_task(created.folder);
}

}  // namespace korvane::creation
