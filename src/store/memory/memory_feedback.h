// Agents' feedback on the memory entries injected into their prompts: each
// outcome appended to feedback.log.jsonl, then the records newer than the sweep
// cursor (feedback_sweep_cursor in project.json, the newest timestamp counted)
// folded into the entries' helpful, noise and misleading counters. The cursor
// is a timestamp, so it still holds after the log is rotated.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace korvane::memory {

struct FeedbackItem {
  std::string entry_id;
  std::string task_id;
  std::string stage;
  std::string outcome;  // helpful, noise or misleading
  std::string timestamp;
};

// Nothing is touched for an empty list. The log is rotated to
// feedback.log.jsonl.1 past 10 MiB (a failed rotation only logged) and the
// sweep reads both. Errors: "Failed to create memory dir: {e}", the refusal of
// writable_memory_file, the keyed lock's error, "Failed to open
// feedback.log.jsonl: {e}", "Failed to write feedback.log.jsonl: {e}". A failed
// sweep is only logged. The caller holds memory_store_mutex; the keyed lock of
// the counts (lock_memory_counts) is taken here, so korvane processes append
// and sweep one after the other.
Result<void> record_memory_feedback(const std::filesystem::path& root, const std::vector<FeedbackItem>& items);

}  // namespace korvane::memory
