// Reading the members of a task's events (JSON objects of state.json) for a
// prompt: a member of another JSON type counts as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::stage_prompt {

std::optional<std::string> event_text(const nlohmann::json& event, std::string_view key);
std::optional<std::int64_t> event_integer(const nlohmann::json& event, std::string_view key);

// The newest event (walking from the end) for which `matches(type)` holds; the
// type is empty for an event without a text `type`.
template <class Matches>
const nlohmann::json* newest_event(const std::vector<nlohmann::json>& events, Matches&& matches) {
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (matches(event_text(*event, "type").value_or(""))) return &*event;
  }
  return nullptr;
}

// "{agentType} agent" (agentType defaulting to "agent") for an actor of kind
// "agent"; `other_kind` for any other kind text; "unknown" without a kind text.
std::string actor_text(const nlohmann::json& event, std::string_view other_kind);

}  // namespace korvane::stage_prompt
