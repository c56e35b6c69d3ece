// An agent's output history (a stage's, a chat's or a build's) kept on disk past the
// process, so that after the app starts again its pane replays what its last session
// printed, also a session the quit ended. The files live in `.korvane/sessions/output/`,
// which the project's ignore file keeps out of git and the sync: one checkout's own run files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/atomic_file.h"

namespace korvane::pty {

// The newest this many sessions keep their file; a new session's first write drops the oldest.
inline constexpr std::size_t kKeptHistoryFiles = 64;

// `<root>/.korvane/sessions/output/<session id>.log`; none when the id is not a plain
// name of letters, digits, '-' and '_' (it comes from the page or from a ledger), so
// it can never name a path outside the folder.
std::optional<std::filesystem::path> kept_history_path(const std::filesystem::path& project_root,
                                                       std::string_view session_id);

// Replaces the session's file with `bytes` through a temporary file of its own,
// never through a symbolic link on the way down from `.korvane`. "Failed to keep
// terminal output: <cause>".
Result<void> write_kept_history(const std::filesystem::path& project_root, std::string_view session_id,
                                std::string_view bytes, DiskFlush flush);

// Leaves the newest `keep` files of the folder (by modification time) and removes the rest.
void prune_kept_histories(const std::filesystem::path& project_root, std::size_t keep = kKeptHistoryFiles);

// The last kRunHistoryLimit bytes of the session's file, however large it has
// grown; "" when there is none or it is not a regular file. The bytes are
// replayed as they are, never read for a size or a name.
std::string read_kept_history(const std::filesystem::path& project_root, std::string_view session_id);

// Removes the files of every session the ledger records for the owner (a task, a chat or a build).
void remove_owner_kept_histories(const std::filesystem::path& project_root, std::string_view owner_id);

}  // namespace korvane::pty
