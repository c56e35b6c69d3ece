// Appending one event to a task's log.
#include "store/task_store/task_events.h"

#include "base/time_text.h"

namespace korvane::task_store {

void append_task_event(records::StateJson& state, std::string_view type, nlohmann::json fields) {
  // A value such as an array is dropped for an empty object, because setting a member by name on
  // it would throw.
  if (!fields.is_object()) fields = nlohmann::json::object();
  if (!fields.contains("type")) fields["type"] = std::string(type);
  if (!fields.contains("timestamp")) fields["timestamp"] = now_iso8601();
  const nlohmann::json& timestamp = fields["timestamp"];
  // This has to precede the move below, since `timestamp` refers into `fields`.
  state.updated_at = timestamp.is_string() ? timestamp.get<std::string>() : now_iso8601();
  state.events.push_back(std::move(fields));
}

}  // namespace korvane::task_store
