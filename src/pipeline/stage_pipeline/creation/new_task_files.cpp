// Writing the folder of a new task.
#include "pipeline/stage_pipeline/creation/new_task_files.h"

#include <cerrno>
#include <system_error>

#include "agents/sessions/task_owner.h"
#include "base/io_error.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/creation/new_task_parts.h"
#include "pipeline/stage_pipeline/creation/task_attachments.h"
#include "pipeline/stage_pipeline/task_list/new_task_id.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"
#include "pipeline/stage_pipeline/task_readme/task_readme.h"

namespace korvane::creation {
namespace {

// Ids of one slug made in the same second differ in 20 random bits only; a handful of
// fresh tries makes a second collision practically impossible.
constexpr int kFolderAttempts = 8;

// Puts the attachment lines under the context, parted by a blank line: context "Fix it" with lines
// "a" and "b" gives "Fix it\n\na\nb". Without context the lines stand alone, and without either
// the body is empty.
std::string compose_body(const std::optional<std::string>& context, const std::vector<std::string>& references) {
  if (references.empty()) return context.value_or("");
  std::string joined;
  for (const auto& line : references) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return context ? *context + "\n\n" + joined : joined;
}

// Called twice per task, first with an empty id and body for the early check and then with the
// real ones, so both passes see the same front-matter values.
NewTaskDocument document_of(const NewTaskInput& input, std::string id, std::string body) {
  return NewTaskDocument{.id = std::move(id),
                         .title = input.title,
                         .type = input.type,
                         .priority = input.priority,
                         .source = input.source,
                         .source_system = input.source_system,
                         .source_id = input.source_id,
                         .source_url = input.source_url,
                         .follows_from = input.follows_from,
                         .created_by = input.creator_handle,
                         .body = std::move(body)};
}

}  // namespace

Result<NewTaskFolder> create_new_task_folder(const std::filesystem::path& tasks_dir, std::string_view slug,
                                             const std::function<std::string(std::string_view)>& make_id) {
  std::error_code error;
  // The return value is false when the folder already exists, so only the error code tells a
  // failure.
  std::filesystem::create_directories(tasks_dir, error);
  if (error) return fail("Failed to create task directory: " + io_error_text(error));
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    std::string id = make_id ? make_id(slug) : stage_pipeline::new_task_id(slug);
    auto folder = tasks_dir / id;
    // Only a folder this call made is ours: an existing one belongs to another task.
    if (std::filesystem::create_directory(folder, error)) return NewTaskFolder{std::move(id), std::move(folder)};
    // An existing directory yields false with no error, and file_exists means the name is taken
    // too; both go round again for another id. Any other error ends the loop at once, since a new
    // name is no answer to, say, a missing permission.
    if (error && error != std::errc::file_exists) {
      return fail("Failed to create task directory: " + io_error_text(error));
    }
  }
  // Reached when all eight ids were taken. The last attempt may have left the error code clear, so
  // EEXIST is named outright.
  return fail("Failed to create task directory: " + io_error_text(EEXIST));
}

Result<NewTaskFolder> write_new_task_files(state::AppState& app_state, const std::filesystem::path& tasks_dir,
                                           const NewTaskInput& input) {
  // Front-matter values are checked before anything is created.
  KORVANE_TRY(new_task_md(document_of(input, "", "")));
  auto created = KORVANE_TRY(create_new_task_folder(tasks_dir, task_store::slugify_title(input.title)));
  // Attachments come before task.md because the lines returned here become part of its body.
  const auto references = KORVANE_TRY(write_task_attachments(created.folder, input.images));
  const auto document =
      KORVANE_TRY(new_task_md(document_of(input, created.id, compose_body(input.initial_context, references))));
  KORVANE_TRY(task_store::write_task_document(created.folder, document));

  auto state = new_task_state(created.id, now_iso8601());
  state.follows_from = input.follows_from;
  // The override is stored only if something is left after trimming: " main " becomes "main",
  // while a blank text leaves the field unset.
  if (input.base_branch_override) {
    const std::string trimmed(trim_white_space(*input.base_branch_override));
    if (!trimmed.empty()) state.worktree_base_branch_override = trimmed;
  }
  agent_sessions::stamp_task_owner(state);
  // The state is a local object written once, so every field has to be set above this line to
  // reach the disk.
  KORVANE_TRY(task_store::write_state_json(created.folder, state));
  // parent_path of a path ending in a separator only drops that separator, so tasks_dir has to
  // come without one for this to name the project folder.
  task_store::update_readme_row(app_state, tasks_dir.parent_path(), created.folder);
  return created;
}

}  // namespace korvane::creation
