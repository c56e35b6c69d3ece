// Appending an event to a task's event log in memory.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "records/task_state/state_json.h"

namespace korvane::task_store {

// Adds "type" and "timestamp" (now_iso8601) to `fields` unless present, appends
// the object to `state.events` and sets `updated_at` to the event's timestamp
// (now when a given one is not text).
void append_task_event(records::StateJson& state, std::string_view type,
                       nlohmann::json fields = nlohmann::json::object());

}  // namespace korvane::task_store
