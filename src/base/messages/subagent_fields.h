// Who asked, for the review guard's refusal log: a sub-agent's type or id, or the main agent.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace korvane::messages {

// "subagent:" and the trimmed `agent_type` of the hook request when that is a non-blank
// text, else the same for `agent_id`; none when neither qualifies.
std::optional<std::string> format_subagent_fields(const nlohmann::json& request);

// "main": written in place of the sub-agent field when the request names none.
std::string main_agent_label();

}  // namespace korvane::messages
