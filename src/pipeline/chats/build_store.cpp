// Build records on disk: each operation is the shared frame of record_file.h
// with the build's own change.
#include "pipeline/chats/build_store.h"

#include <algorithm>
#include <utility>

#include "pipeline/chats/record_file.h"

namespace korvane::chats {
namespace {

namespace fs = std::filesystem;

constexpr RecordKind kBuild = RecordKind::build;

}  // namespace

Result<void> validate_build_id(std::string_view build_id) { return validate_record_id(kBuild, build_id); }

Result<std::vector<BuildRecord>> list_builds(const fs::path& root) { return list_records<BuildRecord>(root, kBuild); }

Result<void> create_build(state::AppState& state, const fs::path& root, const BuildRecord& record) {
  return create_record(state, root, kBuild, record.build_id, record, WhenStored::replace);
}

Result<void> remove_build(state::AppState& state, const fs::path& root, std::string_view build_id) {
  return remove_record(state, root, kBuild, build_id);
}

Result<void> set_build_status(state::AppState& state, const fs::path& root, std::string_view build_id,
                              std::string status) {
  return change_record<BuildRecord>(state, root, kBuild, build_id,
                                    [&](BuildRecord& record) { record.status = std::move(status); });
}

Result<void> set_build_session(state::AppState& state, const fs::path& root, std::string_view build_id,
                               std::optional<std::string> session_id) {
  return set_record_session<BuildRecord>(state, root, kBuild, build_id, std::move(session_id));
}

Result<void> set_build_worktree(state::AppState& state, const fs::path& root, std::string_view build_id,
                                std::optional<std::string> worktree_id) {
  return change_record<BuildRecord>(state, root, kBuild, build_id,
                                    [&](BuildRecord& record) { record.worktree_id = std::move(worktree_id); });
}

Result<void> update_build_title(state::AppState& state, const fs::path& root, std::string_view build_id,
                                std::string title, bool user_renamed) {
  return retitle_record<BuildRecord>(state, root, kBuild, build_id, std::move(title), user_renamed);
}

Result<void> add_build_files_modified(state::AppState& state, const fs::path& root, std::string_view build_id,
                                      const std::vector<std::string>& files) {
  return change_record<BuildRecord>(state, root, kBuild, build_id, [&](BuildRecord& record) {
    for (const auto& file : files) {
      auto& list = record.files_modified;
      if (std::find(list.begin(), list.end(), file) == list.end()) list.push_back(file);
    }
  });
}

Result<void> apply_agent_build_title(state::AppState& state, const fs::path& root, std::string_view build_id,
                                     std::string title) {
  return change_record<BuildRecord>(state, root, kBuild, build_id, [&](BuildRecord& record) {
    if (!record.user_renamed) record.title = std::move(title);
  });
}

Result<void> apply_agent_build_status(state::AppState& state, const fs::path& root, std::string_view build_id,
                                      std::string status) {
  return set_build_status(state, root, build_id, std::move(status));
}

}  // namespace korvane::chats
