// The JSON forms the front end gets from the context gauge: a reading, a
// session binding, and every stored reading keyed by session id.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "agents/sessions/context_events.h"
#include "store/state/context_records.h"

namespace korvane::agent_sessions {

// All ten keys in order; a missing or non-finite value is null.
nlohmann::ordered_json context_reading_value(const context_gauge::ContextReading& reading);
std::string context_reading_json(const context_gauge::ContextReading& reading);

// claudeSessionUuid, ownerKind, ownerId, stage, resumed.
std::string context_session_event_json(const context_gauge::ContextSessionEvent& event);

// One member per session, named by its id; "{}" for none.
std::string context_readings_json(const std::map<std::string, context_gauge::ContextReading>& readings);

}  // namespace korvane::agent_sessions
