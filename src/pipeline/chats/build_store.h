// The build records of a project: the front end's operations on them and the
// agent side's title and status updates, all on one record file under that
// build's lock. `root` is the open project's folder; no operation emits events.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "pipeline/chats/build_record.h"

namespace korvane::state {
class AppState;
}

namespace korvane::chats {

Result<void> validate_build_id(std::string_view build_id);

// Every readable build record, in listing order; no folder gives an empty list.
Result<std::vector<BuildRecord>> list_builds(const std::filesystem::path& root);

// Writes the record, replacing a stored record of the same build whole.
Result<void> create_build(state::AppState& state, const std::filesystem::path& root, const BuildRecord& record);

// Deletes the build's file; none there is success. "Failed to remove <path>: <e>".
Result<void> remove_build(state::AppState& state, const std::filesystem::path& root, std::string_view build_id);

// The read-modify-write commands; each fails with "build_id not found: <id>" without a file.
Result<void> set_build_status(state::AppState& state, const std::filesystem::path& root, std::string_view build_id,
                              std::string status);
Result<void> set_build_session(state::AppState& state, const std::filesystem::path& root, std::string_view build_id,
                               std::optional<std::string> session_id);
Result<void> set_build_worktree(state::AppState& state, const std::filesystem::path& root, std::string_view build_id,
                                std::optional<std::string> worktree_id);
// `title` stored as given; a true `user_renamed` turns the record's flag on, false leaves it.
Result<void> update_build_title(state::AppState& state, const std::filesystem::path& root, std::string_view build_id,
                                std::string title, bool user_renamed);
// Appends each path not listed yet, in the order given, compared as exact texts.
Result<void> add_build_files_modified(state::AppState& state, const std::filesystem::path& root,
                                      std::string_view build_id, const std::vector<std::string>& files);

// The build agent's title: kept out when the builder renamed the build by hand
// (the record is still written back). Never creates a record.
Result<void> apply_agent_build_title(state::AppState& state, const std::filesystem::path& root,
                                     std::string_view build_id, std::string title);

// The build agent's status, stored whatever the title's state. Never creates a record.
Result<void> apply_agent_build_status(state::AppState& state, const std::filesystem::path& root,
                                      std::string_view build_id, std::string status);

}  // namespace korvane::chats
