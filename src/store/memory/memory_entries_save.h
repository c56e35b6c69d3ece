// Writing the memory entries back whole from JSON objects (the sync repair of a
// merged entries.jsonl): entries.jsonl rewritten in one atomic step, one compact
// JSON line per entry, then the five markdown views regenerated from it.
#pragma once

#include <filesystem>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::memory {

// Takes the memory lock (the caller may hold it already). Errors: the refusal of
// writable_memory_file (a link on the way), "Failed to create memory
// directory: {e}", "Failed to serialise memory entry: {e}", write_file_atomic's
// "Failed to write entries.jsonl: {e}" / "Failed to atomically rename
// entries.jsonl: {e}" (the old file stays), then the views' "Failed to
// regenerate {file}: {e}". Objects that are not memory entries stay in the file
// and are shown in no view.
Result<void> save_memory_entries(const std::filesystem::path& root, const std::vector<nlohmann::json>& entries);

}  // namespace korvane::memory
