// Listing and resolving discussion notes in a task's actions.json.
#include "pipeline/stage_pipeline/actions/discussions.h"

#include <algorithm>

#include "base/time_text.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"

namespace korvane::stage_pipeline {

// Lists a task's notes, oldest first, and closes a note together with its replies. Listing filters
// a copy read without the lock, and an unset filter lets every note through. Resolving goes
// through update_actions_json, so the search, the change and the write share one hold of the lock.
Result<std::vector<records::Discussion>> filter_discussions(const std::filesystem::path& task_folder,
                                                            const std::optional<std::string>& section_id,
                                                            const std::optional<std::string>& status) {
  auto actions = KORVANE_TRY(stage_pipeline::read_actions_json(task_folder));
  std::vector<records::Discussion> kept;
  for (auto& note : actions.discussions) {
    if (section_id && note.section_id != *section_id) continue;
    if (status && note.status != *status) continue;
    kept.push_back(std::move(note));
  }
  // Notes with equal created_at keep their order in the file, which is the order they were
  // appended in.
  std::stable_sort(kept.begin(), kept.end(), [](const records::Discussion& a, const records::Discussion& b) {
    return a.created_at < b.created_at;
  });
  return kept;
}

Result<records::Discussion> mark_discussion_resolved(const std::filesystem::path& task_folder,
                                                     std::string_view discussion_id) {
  records::Discussion resolved;
  KORVANE_TRY(stage_pipeline::update_actions_json(task_folder, [&](records::ActionsJson& actions) -> Result<void> {
    auto found = std::find_if(actions.discussions.begin(), actions.discussions.end(),
                              [&](const records::Discussion& note) { return note.id == discussion_id; });
    if (found == actions.discussions.end()) return fail("Discussion not found: " + std::string(discussion_id));
    // Resolving a note twice succeeds, and the second call leaves its updated_at and its replies
    // as they were.
    if (found->status != "resolved") {
      const std::string now = now_iso8601();
      found->status = "resolved";
      found->updated_at = now;
      // With replies B and C under A, resolving A closes all three, while resolving B closes B
      // alone.
      if (!found->parent_id) {
        for (auto& reply : actions.discussions) {
          if (reply.parent_id == found->id && reply.status != "resolved") {
            reply.status = "resolved";
            reply.updated_at = now;
          }
        }
      }
    }
    // Copied here because `found` points into a record that lives only as long as the update.
    resolved = *found;
    return {};
  }));
  return resolved;
}

}  // namespace korvane::stage_pipeline
