// Compact JSON of the context gauge's readings and session bindings.
#include "agents/sessions/context_reading_json.h"

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"

namespace korvane::agent_sessions {
namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json context_reading_value(const context_gauge::ContextReading& reading) {
  // Non-finite floats become null in the compact writer.
  return {{"claudeSessionUuid", reading.claude_session_uuid},
          {"ownerKind", reading.owner_kind},
          {"ownerId", reading.owner_id},
          {"stage", reading.stage},
          {"usedPercent", or_null(reading.used_percent)},
          {"remainingPercent", or_null(reading.remaining_percent)},
          {"contextWindowSize", or_null(reading.context_window_size)},
          {"usedTokens", or_null(reading.used_tokens)},
          {"isNull", reading.is_null},
          {"receivedAt", reading.received_at}};
}

std::string context_reading_json(const context_gauge::ContextReading& reading) {
  return codec::to_compact_json(context_reading_value(reading));
}

std::string context_session_event_json(const context_gauge::ContextSessionEvent& event) {
  return codec::to_compact_json(nlohmann::ordered_json{{"claudeSessionUuid", event.claude_session_uuid},
                                                       {"ownerKind", event.owner_kind},
                                                       {"ownerId", event.owner_id},
                                                       {"stage", event.stage},
                                                       {"resumed", event.resumed}});
}

std::string context_readings_json(const std::map<std::string, context_gauge::ContextReading>& readings) {
  nlohmann::ordered_json all = nlohmann::ordered_json::object();
  for (const auto& [id, reading] : readings) all[id] = context_reading_value(reading);
  return codec::to_compact_json(all);
}

}  // namespace korvane::agent_sessions
