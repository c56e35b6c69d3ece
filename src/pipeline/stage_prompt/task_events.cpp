// Typed reads of event members.
#include "pipeline/stage_prompt/task_events.h"

#include "base/codec/json_members.h"

namespace korvane::stage_prompt {

// Reads single event members as typed optionals and words an event's actor from them, so a missing
// or mistyped member ends in a default text.
std::optional<std::string> event_text(const nlohmann::json& event, std::string_view key) {
  return codec::member_text(event, key);
}

std::optional<std::int64_t> event_integer(const nlohmann::json& event, std::string_view key) {
  return codec::member_int64(event, key);
}

std::string actor_text(const nlohmann::json& event, std::string_view other_kind) {
  if (!event.is_object()) return "unknown";
  auto actor = event.find("actor");
  if (actor == event.end() || !actor->is_object()) return "unknown";
  const auto kind = event_text(*actor, "kind");
  if (!kind) return "unknown";
  // An agentType of "architect" gives "architect agent"; without a text agentType the result is
  // "agent agent".
  if (*kind == "agent") return event_text(*actor, "agentType").value_or("agent") + " agent";
  return std::string(other_kind);
}

}  // namespace korvane::stage_prompt
