// Reading, writing and appending to a task's actions.json.
#include "pipeline/stage_pipeline/actions/actions_file.h"

#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/ids.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::stage_pipeline {
namespace {

// Loads a task's actions.json into a record and replaces the file whole under a lock keyed by its
// path. Adding a note runs through update_actions_json, which reads, changes and writes in one
// hold of that lock. The helper that writes takes no lock itself, so it must be called from inside
// with_guarded_path. Reading takes none either, which is why an update can read while it holds the
// lock.
Result<void> write_unlocked(const std::filesystem::path& task_folder, const records::ActionsJson& actions) {
  auto written = try_write_file_atomic(task_folder / kActionsFileName, records::serialize_actions_json(actions));
  if (!written) {
    const int error_number = written.error().error_number;
    return fail("Failed to write actions.json: " +
                (error_number != 0 ? io_error_text(error_number) : std::string("no file name")));
  }
  return {};
}

}  // namespace

Result<records::ActionsJson> read_actions_json(const std::filesystem::path& task_folder) {
  const auto path = task_folder / kActionsFileName;
  struct stat info {};
  // A task without the file gets an empty record here, so its first note needs no file made
  // beforehand.
  if (::stat(path.c_str(), &info) != 0) return records::ActionsJson{};
  auto text = read_text_file(path, {.max_bytes = file_limits::document});
  if (!text) return fail("Failed to read actions.json: " + text.error());
  auto actions = records::deserialize_actions_json(*text);
  if (!actions) return fail("Failed to parse actions.json: " + actions.error().text());
  return std::move(*actions);
}

// The lock covers the write alone. A caller that read the record earlier would overwrite changes
// made since; such changes belong in update_actions_json.
Result<void> write_actions_json(const std::filesystem::path& task_folder, const records::ActionsJson& actions) {
  return state::with_guarded_path(task_folder / kActionsFileName, [&] { return write_unlocked(task_folder, actions); });
}

Result<void> update_actions_json(const std::filesystem::path& task_folder,
                                 const std::function<Result<void>(records::ActionsJson&)>& change) {
  return state::with_guarded_path(task_folder / kActionsFileName, [&]() -> Result<void> {
    // A file that cannot be read or parsed ends the update here, before the write, so its content
    // is not replaced.
    auto actions = KORVANE_TRY(read_actions_json(task_folder));
    KORVANE_TRY(change(actions));
    return write_unlocked(task_folder, actions);
  });
}

Result<records::Discussion> append_discussion(const std::filesystem::path& task_folder, NewDiscussion note) {
  if (note.section_id.empty()) return fail("section_id is required");
  if (note.body.empty()) return fail("body is required");
  std::optional<records::Discussion> added;
  KORVANE_TRY(update_actions_json(task_folder, [&](records::ActionsJson& actions) -> Result<void> {
    // The parent is looked up under the lock, in the same record the reply is then added to.
    if (note.parent_id) {
      const records::Discussion* parent = nullptr;
      for (const auto& existing : actions.discussions) {
        if (existing.id == *note.parent_id) {
          parent = &existing;
          break;
        }
      }
      if (parent == nullptr) return fail("Discussion not found: " + *note.parent_id);
      // Keeps threads one level deep: with B a reply to A, a reply to B is refused. Resolving a
      // note relies on this, as it closes direct replies only.
      if (parent->parent_id) return fail("Cannot reply to a reply. Replies must reference a top-level discussion.");
    }
    const std::string now = now_iso8601();
    // The values are matched to fields by position, so a changed field order in
    // records::Discussion could swap strings without a compile error. The moves empty `note`, so
    // its checks have to come first.
    added = records::Discussion{new_ulid_lower(),
                                std::move(note.task_id),
                                std::move(note.artifact_path),
                                std::move(note.section_id),
                                std::move(note.parent_id),
                                std::move(note.author_id),
                                std::move(note.author_name),
                                std::move(note.body),
                                "open",
                                now,
                                now};
    actions.discussions.push_back(*added);
    return {};
  }));
  // Reached only after the write worked; a failed write returns its error although `added` is
  // already filled.
  return std::move(*added);
}

}  // namespace korvane::stage_pipeline
