// Writing the memory entries back whole: entries.jsonl rewritten in one
// atomic step, one compact JSON line per entry. The markdown views that are
// derived from the entries are not written here yet.
#pragma once

#include <filesystem>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::memory {

// The caller holds AppState::memory_store_mutex. Errors: the refusal of
// writable_memory_file (a link on the way), "Failed to create memory
// directory: {e}", "Failed to serialise memory entry: {e}", and
// write_file_atomic's "Failed to write entries.jsonl: {e}" / "Failed to
// atomically rename entries.jsonl: {e}". On failure the old file stays.
Result<void> save_memory_entries(const std::filesystem::path& root, const std::vector<nlohmann::json>& entries);

}  // namespace korvane::memory
