// The curator's status file, <.korvane>/reviews/curator/status.json: loading it
// (a default record for any problem), rewriting it whole through a temporary
// file, and the curator's one lock, which every read-modify-write of the file
// holds, and which a run's start holds from its "already running" check to its
// "running" write, so two triggers at once start one curator.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/result.h"
#include "records/review/curator_status.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::reviews {

std::filesystem::path curator_status_path(const std::filesystem::path& korvane_folder);

// The record, or the default (status "not_started") when the file is missing,
// reached through a link, unreadable or not a CuratorStatus.
records::CuratorStatus load_curator_status(const std::filesystem::path& korvane_folder);

// "Failed to create curator status dir: {}", "Failed to write curator status.json: {}"
// (also for a link on the way from .korvane).
Result<void> write_curator_status(const std::filesystem::path& korvane_folder, const records::CuratorStatus& status);

// The keyed lock of status.json (threads and other korvane processes);
// re-entrant for the thread that holds it.
Result<state::KeyedFileLock> lock_curator_status(const std::filesystem::path& korvane_folder);

// Under the lock: load, `change` (which may decline by returning false), write.
// The record as written (or as loaded when declined); the lock's or the write's error.
Result<records::CuratorStatus> change_curator_status(const std::filesystem::path& korvane_folder,
                                                     const std::function<bool(records::CuratorStatus&)>& change);

// Sets submissionRecorded and mergeSummary, whatever the status, and keeps
// every other field; the lock's or the writer's error.
Result<void> record_curator_submission(const std::filesystem::path& korvane_folder, const std::string& merge_summary);

}  // namespace korvane::reviews
