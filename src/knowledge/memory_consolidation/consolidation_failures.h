// The consolidations that failed, as the builder sees them: a failed start (or
// a run stopped at its time limit) is reported and kept in project.json; the
// builder lists the records, retries one or dismisses one. Records are never
// removed, only flagged. Every change of the list holds the memory lock, and
// none holds it while an agent starts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/memory/memory_metadata.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::memory_consolidation {

// "[memory] Consolidation failed for {task}: {error}", a new failure record
// ("[memory] failed to persist consolidation failure: {}" when it cannot be
// kept) and "memory:consolidation-failed", sent whether or not it was kept.
void report_failed_consolidation(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                 std::string_view task_id, std::string_view error);

// The records not dismissed, in stored order (none without a metadata file).
std::vector<memory::ConsolidationFailure> listed_consolidation_failures(const std::filesystem::path& root);

// Marks the first record with `id` retried and starts a consolidation of its
// task: the start's message. A start that fails again is recorded as a new
// failure and its error returned; one that starts dismisses the record.
// Errors: "Consolidation failure not found: {}", the stored task id's check,
// the refusal of a consolidation already running, the save's, the start's.
Result<std::string> retry_consolidation_failure(const platform::AppHandlePtr& app, state::AppState& state,
                                                const std::filesystem::path& root, std::string_view id);

// Dismisses every record with `id` (again for one dismissed already).
// "Consolidation failure not found: {}" without writing; the save's error.
Result<void> dismiss_consolidation_failure(const std::filesystem::path& root, std::string_view id);

}  // namespace korvane::memory_consolidation
