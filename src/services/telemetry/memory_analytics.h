// The one sender of the analytics event "memory.used", for the memory commands
// and the agents' memory tool.
#pragma once

#include <optional>
#include <string_view>

namespace korvane::state {
class AppState;
}

namespace korvane::telemetry {

// Properties {action, entry_id when given, task_id when given}; never fails.
void track_memory_used(state::AppState& state, std::string_view action, std::optional<std::string_view> entry_id,
                       std::optional<std::string_view> task_id);

}  // namespace korvane::telemetry
