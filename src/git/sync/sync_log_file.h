// The checkout's sync log file, `.korvane/sync-log.json`: the 50 newest sync outcomes,
// oldest first. Only the orchestrator's loop writes it; a reader sees the old or the new
// file whole, since a write replaces it with a rename.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "records/sync/sync_log.h"
#include "records/sync/sync_outcome.h"

namespace korvane::sync {

inline constexpr std::size_t kSyncLogCapacity = 50;
inline constexpr const char* kSyncLogFileName = "sync-log.json";

// The stored entries; empty when the file is missing, a link, unreadable, not a sync log,
// or holds one entry that is not an outcome. Never fails: the next write replaces a damaged log.
std::vector<records::SyncOutcome> read_sync_log(const std::filesystem::path& project_folder);

// The same read giving the whole log, with the members of it that a newer
// version wrote, for a rewrite that must give them back.
records::SyncLog read_sync_log_record(const std::filesystem::path& project_folder);

// Replaces the file with these entries, creating the project folder when it is missing.
// Errors: "failed to create sync-log parent: …", "failed to write sync-log tmp: …" or
// "failed to rename sync-log: …"; the old log is left as it was on any of them. (Writing
// an outcome's record cannot fail, so there is no serialising error.)
Result<void> write_sync_log(const std::filesystem::path& project_folder,
                            const std::vector<records::SyncOutcome>& entries);
Result<void> write_sync_log_record(const std::filesystem::path& project_folder, const records::SyncLog& log);

// Appends the entry, then drops the oldest entries beyond the capacity.
void push_sync_log_entry(std::vector<records::SyncOutcome>& entries, records::SyncOutcome entry);

}  // namespace korvane::sync
