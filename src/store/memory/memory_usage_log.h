// The memory usage log .korvane/memory/usage.log.jsonl: one line per memory
// entry injected into an agent's context. Every 25 records a state appends for a
// project, the reads newer than the sweep cursor (usage_sweep_cursor in
// project.json) are counted into the entries' useCount and lastUsedAt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::memory {

struct UsageRecord {
  std::string entry_id;
  std::string task_id;
  std::string stage;
  std::string timestamp;  // "%Y-%m-%dT%H:%M:%SZ"
};

std::filesystem::path usage_log_path(const std::filesystem::path& root);
std::filesystem::path usage_log_rotated_path(const std::filesystem::path& root);

// Appends the records (the live log moves to usage.log.jsonl.1 first once past
// 10 MiB) and runs a due sweep; a failed sweep is only logged. Nothing is touched
// for an empty list. The refusal of writable_memory_file (a link on the way),
// "Failed to create memory dir: {e}", "Failed to open
// usage.log.jsonl: {e}", "Failed to serialise usage record: {e}", "Failed to
// write usage.log.jsonl: {e}".
Result<void> record_reads(state::AppState& state, const std::filesystem::path& root,
                          const std::vector<UsageRecord>& records);

// The rotated log's records, then the live log's, in file order; blank lines
// skipped, corrupt ones and a log reached through a link skipped with a warning.
// "Failed to read {path}: {e}".
Result<std::vector<UsageRecord>> read_usage_records(const std::filesystem::path& root);

}  // namespace korvane::memory
