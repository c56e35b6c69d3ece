// "memory.used".
#include "services/telemetry/memory_analytics.h"

#include <nlohmann/json.hpp>

#include "services/telemetry/telemetry.h"

namespace korvane::telemetry {

// Builds the property object from the action and whichever ids are given, so an absent id leaves
// no key instead of a null, then hands it to track, which drops the event when no client is
// installed.
void track_memory_used(state::AppState& state, std::string_view action, std::optional<std::string_view> entry_id,
                       std::optional<std::string_view> task_id) {
  nlohmann::json properties{{"action", std::string(action)}};
  if (entry_id) properties["entry_id"] = std::string(*entry_id);
  if (task_id) properties["task_id"] = std::string(*task_id);
  track(state, "memory.used", std::move(properties));
}

}  // namespace korvane::telemetry
