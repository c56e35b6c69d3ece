// The project memory as a stage or review agent's context gets it: the active
// entries of the views asked for, best first, cut at a size budget, under
// "## Project Memory" with one part per view; the reads go to the usage log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::memory {

// (view file name, section heading), for example ("decisions.md", "Decisions").
using MemoryView = std::pair<std::string_view, std::string_view>;

// None when no active entry belongs to the views. Fails only when entries.jsonl
// cannot be read; a failed usage write is only logged. The reads are counted as the state's.
Result<std::optional<std::string>> load_memory_for_injection(state::AppState& state, const std::filesystem::path& root,
                                                             std::string_view task_id, std::string_view stage,
                                                             const std::vector<MemoryView>& views);

}  // namespace korvane::memory
