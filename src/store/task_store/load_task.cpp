// Loading a task: the document and the state joined, with the displayed
// statuses refreshed from the event log.
#include "store/task_store/load_task.h"

#include <system_error>

#include "base/read_text_file.h"
#include "platform/process_values/process_values.h"
#include "records/front_matter/task_document.h"
#include "records/task_id/task_id.h"
#include "store/state/state.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;

// Shared start of the not-found texts in this file; the callers append what is missing or which
// path is a link.
constexpr std::string_view kTaskNotFound = "Task not found";

// A missing mode counts as "manual". load_task_as passes the result to the status derivation and
// uses it to decide whether the phase status is refreshed.
std::string mode_of(const records::TaskFrontmatter& frontmatter) {
  return frontmatter.mode ? *frontmatter.mode : std::string("manual");
}

// The read is tried first and the path is examined only after it fails, just to choose between the
// two error texts.
Result<std::string> read_task_document(const fs::path& task_folder) {
  const fs::path path = task_folder / kTaskDocumentName;
  auto text = read_text_file(path);
  if (text) return text;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and gives the read
  // error. With the error_code overload a failed lookup does not throw, and only a path that is
  // really absent yields not_found.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
    return fail(std::string(kTaskNotFound) + ": task.md missing in " + task_folder.string());
  }
  return fail("Failed to read task.md: " + text.error());
}

// A reader never follows a link on the way to a task: to it the task is not there.
Result<void> not_found_when_linked(const fs::path& task_folder) {
  if (auto link = linked_task_path(task_folder)) {
    return fail(std::string(kTaskNotFound) + ": " + link->string() + " is a symbolic link");
  }
  return {};
}

}  // namespace

// An owner is foreign only when both ids are known and differ: owner "A" with local "B" is
// foreign, while owner "A" with no local id is mine.
records::TaskOwnership task_ownership(const std::optional<std::string>& owner_device_id,
                                      std::optional<std::string_view> local_device_id) {
  if (!owner_device_id) return records::TaskOwnership::unowned;
  if (!local_device_id || *local_device_id == *owner_device_id) return records::TaskOwnership::mine;
  return records::TaskOwnership::foreign;
}

Result<std::string> read_task_md(const fs::path& task_folder) {
  // Checked before the read, so a linked task is refused before its document is opened.
  KORVANE_TRY(not_found_when_linked(task_folder));
  return read_task_document(task_folder);
}

// Answers the mode alone. Every failure falls back to "manual", so a caller cannot tell an
// unreadable document from a manual task; use load_task where the error matters.
std::string read_task_frontmatter(const fs::path& task_folder) {
  auto text = read_task_md(task_folder);
  if (!text) return "manual";
  auto document = records::parse_task_frontmatter(*text);
  if (!document) return "manual";
  return mode_of(document->frontmatter);
}

Result<records::TaskDetail> load_task_as(const fs::path& task_folder, std::optional<std::string_view> local_device_id) {
  auto text = KORVANE_TRY(read_task_md(task_folder));
  auto document = KORVANE_TRY(records::parse_task_frontmatter(text));
  auto state = KORVANE_TRY(read_state_json(task_folder));
  const std::string mode = mode_of(document.frontmatter);

  // Filled in for this answer only: nothing in this function writes the state back.
  if (!state.workflow) state.workflow = records::recover_workflow_classification(state.events);

  const auto derived = derive_stage_status(state, state.stage, mode);
  auto& current = stage_state_mut(state, state.stage);
  // Approved and skipped stay as stored, and any other stored status gives way to the derived one.
  // A stored failed with a derived in_progress is shown as in_progress.
  if (current.status != records::StageStatus::approved && current.status != records::StageStatus::skipped) {
    current.status = derived;
  }
  // The last phase and autonomous tasks keep their stored phase status. In manual mode, phase 2 of
  // 3 is worked out from the events and phase 3 of 3 is not.
  if (mode != "autonomous" && state.phase < state.total_phases) {
    stage_state_mut(state, "implementation").phase_status = phase_status_from_events(state.events, state.phase);
  }

  std::string title = document.title.empty() ? state.id : document.title;
  // The body is moved out of the document here, so it must not be read from `document` afterwards.
  auto detail = records::task_detail_from(state, document.frontmatter, std::move(title), std::move(document.body));
  detail.reverted_to_backlog = was_reverted_to_backlog(state.events, state.status);
  detail.ownership = task_ownership(state.owner_device_id, local_device_id);
  detail.followed_up_by.reset();
  return detail;
}

Result<records::TaskDetail> load_task(const fs::path& task_folder) {
  const std::optional<std::string> device_id = local_device_id();
  // The view points into `device_id`, which therefore has to live until load_task_as returns.
  std::optional<std::string_view> id;
  if (device_id) id = *device_id;
  return load_task_as(task_folder, id);
}

Result<records::TaskDetail> read_task(state::AppState& state, std::string_view task_id) {
  // The id becomes a path component below, so it is validated before it is joined to the tasks
  // directory.
  KORVANE_TRY(validate_task_id(task_id));
  auto tasks = KORVANE_TRY(state.tasks_dir());
  const fs::path folder = tasks / std::string(task_id);
  // This has to precede the directory test: symlink_status reports a linked folder as a link, not
  // a directory, and the test would call it missing.
  KORVANE_TRY(not_found_when_linked(folder));
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) {
    return fail(std::string(kTaskNotFound) + ": directory missing for " + std::string(task_id));
  }
  return load_task(folder);
}

}  // namespace korvane::task_store
