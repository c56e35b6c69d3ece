// Appending one event to a task's log.
#include "task_store/task_events.h"

#include "base/time_text.h"

namespace korvane::task_store {

// Adds one event to the state in memory; a type or timestamp already in the fields wins, and a
// value that is not an object becomes an empty one.
void append_task_event(records::StateJson& state, std::string_view type, nlohmann::json fields) {
  if (!fields.is_object()) fields = nlohmann::json::object();
  const std::string now = now_iso8601();
  if (!fields.contains("type")) fields["type"] = std::string(type);
  if (!fields.contains("timestamp")) fields["timestamp"] = now;
  state.events.push_back(std::move(fields));
  state.updated_at = now;
}

}  // namespace korvane::task_store
