// The memory subsystem's entry points used by project opening and task
// completion: the migration of older memory files, and the consolidation a
// completed task may start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"

namespace korvane::memory {

class MemoryEntriesCache;

// Memory start-up of a project: the one-time migration of older markdown memory
// files (migrate_legacy_memory_if_needed); cheap once entries.jsonl exists.
Result<void> initialize_if_needed(MemoryEntriesCache& cache, const std::filesystem::path& root);

// Counts a completed task and may start a consolidation in the background;
// failures are only logged. The consolidation launches agents, which this
// folder sits below, so it is reached through the consolidation hook of the
// application's services; without one this logs at debug level and does nothing.
void maybe_trigger_consolidation(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                 std::string_view task_id, const records::StateJson& state,
                                 std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token);

}  // namespace korvane::memory
