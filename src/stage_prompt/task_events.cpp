// Typed reads of event members.
#include "stage_prompt/task_events.h"

namespace korvane::stage_prompt {

// Reads members of JSON events without throwing on an unexpected shape. The two typed readers
// answer nullopt for a non-object, a missing key or another type, and actor_text turns such gaps
// into "unknown".
std::optional<std::string> event_text(const nlohmann::json& event, std::string_view key) {
  if (!event.is_object()) return std::nullopt;
  auto found = event.find(key);
  if (found == event.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::int64_t> event_integer(const nlohmann::json& event, std::string_view key) {
  if (!event.is_object()) return std::nullopt;
  auto found = event.find(key);
  if (found == event.end()) return std::nullopt;
  // Unsigned comes first because is_number_integer is true for unsigned values too.
  // 9223372036854775808 is one above INT64_MAX and gives nullopt instead of wrapping to a negative
  // number.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return std::nullopt;
}

std::string actor_text(const nlohmann::json& event, std::string_view other_kind) {
  if (!event.is_object()) return "unknown";
  auto actor = event.find("actor");
  if (actor == event.end() || !actor->is_object()) return "unknown";
  const auto kind = event_text(*actor, "kind");
  if (!kind) return "unknown";
  // An agent with agentType "reviewer" reads "reviewer agent"; any other kind is replaced by the
  // caller's other_kind.
  if (*kind == "agent") return event_text(*actor, "agentType").value_or("agent") + " agent";
  return std::string(other_kind);
}

}  // namespace korvane::stage_prompt
