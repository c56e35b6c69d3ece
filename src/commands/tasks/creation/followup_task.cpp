// The create_followup_task command body.
#include "commands/tasks/creation/followup_task.h"

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/creation/new_task_files.h"
#include "base/logging/log.h"
#include "records/front_matter/task_document.h"
#include "records/task_id/task_id.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "git/identity/builder_git_config.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_events.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/activation_milestones.h"
#include "services/telemetry/telemetry.h"

namespace korvane::creation {
namespace {

constexpr std::string_view kTarget = "korvane_lib::commands::tasks";

// Puts the common prefix before each fault found in the parent, so that these can be told from
// faults of the request itself. A blank id, a blank title and an id refused by validate_task_id go
// out without it.
std::string parent_error(std::string_view message) {
  return std::string(error_prefix::kFollowupInvalidParent) + std::string(message);
}

}  // namespace

// All checks on the request and the parent come before write_new_task_files, so a refused call
// creates no child. Once the child is written, trouble with the parent's event no longer fails the
// command.
Result<records::TaskDetail> create_followup_task(state::AppState& state, const FollowupTaskRequest& request) {
  if (trim_white_space(request.parent_task_id).empty()) return fail("Parent task ID required");
  // The trimmed title is the one that gets stored: "  Fix login " becomes "Fix login", and a title
  // of spaces only counts as missing.
  const std::string title(trim_white_space(request.title));
  if (title.empty()) return fail("Title required");
  // The id must be checked before it is joined to a path. The path operator replaces the left side
  // when the right side is absolute, so an arbitrary text could lead out of tasks_dir.
  KORVANE_TRY(validate_task_id(request.parent_task_id));
  const auto tasks_dir = KORVANE_TRY(state.tasks_dir());
  const auto parent_folder = tasks_dir / request.parent_task_id;
  // The parent's state is written below: never through a link.
  if (auto refused = task_store::refuse_linked_task(parent_folder, request.parent_task_id); !refused) {
    return fail(parent_error(refused.error()));
  }

  std::error_code error;
  // symlink_status looks at the entry itself and does not follow a link. With the error_code
  // overload a missing folder does not throw. It yields a status that is not a directory and so
  // ends in the "not found" message.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(parent_folder, error))) {
    return fail(parent_error("parent " + request.parent_task_id + " not found"));
  }
  auto parent_state = task_store::read_state_json(parent_folder);
  if (!parent_state) return fail(parent_error("failed to read parent state: " + parent_state.error()));
  // Only the exact status "completed" passes, and any other status is quoted in the error.
  if (parent_state->status != "completed") {
    return fail(parent_error("parent must be completed (was " + parent_state->status + ")"));
  }
  auto parent_text = read_text_file(parent_folder / task_store::kTaskDocumentName);
  if (!parent_text) return fail(parent_error("failed to read parent task.md: " + parent_text.error()));
  auto parent_document = records::parse_task_frontmatter(*parent_text);
  if (!parent_document) return fail(parent_error("failed to parse parent task.md: " + parent_document.error()));

  // The child inherits this type. A parent whose front matter names none gives "task".
  const std::string type = parent_document->frontmatter.type.value_or("task");
  std::optional<std::string> handle;
  // The handle is optional: with no current repository it stays unset and the child is created
  // without a creator.
  if (auto root = state.current_repo_path()) handle = identity::current_builder_handle(state, *root);

  // This is the first write of the command. The source is "manual" as there is no outside tracker,
  // and the tie to the parent is carried by follows_from alone.
  const auto created = KORVANE_TRY(write_new_task_files(state, tasks_dir,
                                                        NewTaskInput{.title = title,
                                                                     .type = type,
                                                                     .priority = request.priority.value_or("normal"),
                                                                     .source = "manual",
                                                                     .source_system = std::nullopt,
                                                                     .source_id = std::nullopt,
                                                                     .source_url = std::nullopt,
                                                                     .initial_context = request.initial_context,
                                                                     .images = {},
                                                                     .follows_from = request.parent_task_id,
                                                                     .creator_handle = handle,
                                                                     .base_branch_override = std::nullopt}));

  // Read again under the task's state lock, so a change made to the parent meanwhile stays.
  auto recorded = task_store::update_state_json(parent_folder, [&](records::StateJson& parent) -> Result<void> {
    // The event goes into the state passed to this callback, not into parent_state from above,
    // which served only for the status check and may be out of date by now.
    task_store::append_task_event(parent, "followup_created", {{"child_task_id", created.id}});
    return {};
  });
  // The child is already on disk, so returning an error here would report a successful creation as
  // failed. The missing event is therefore only logged.
  if (!recorded) {
    logging::log_warn(kTarget, "Failed to append followup_created event to parent",
                      {{"parent_task_id", request.parent_task_id}, {"error", recorded.error()}});
  }

  // The commit is requested after the child's files and the parent's event have been dealt with,
  // so that it does not run ahead of them.
  sync::request_task_artifact_commit(state, created.id, "create followup");
  telemetry::track(state, "task.followup_created",
                   {{"task_id", created.id}, {"task_type", type}, {"parent_task_id", request.parent_task_id}});
  telemetry::plg_count_task_attempt(state);
  // The answer is loaded from the new folder, so it shows what was stored and not what was asked
  // for.
  return task_store::load_task(created.folder);
}

}  // namespace korvane::creation
