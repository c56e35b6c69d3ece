// What an agent session may call: its own stage's context tool only, and, for
// an agent that presents its own token, only agent tools and only for its task.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "mcp/http/request_access.h"

namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

// For a context tool other than the one mapped to `stage`: "Context-tool
// access denied: '{tool}' is not available to a '{stage or (none)}' session. …".
std::optional<std::string> context_tool_refusal(std::string_view tool, const std::optional<std::string>& stage);

// For a request with an agent's token: a catalogued tool outside the agent
// tools or outside the agent's lane ("Agent access denied: …"), a `task_id`
// other than the task the token is bound to, or any for a token bound to no
// task ("Task access denied: …"), and any other owner argument (review run,
// lens, backlog item, chat, build, plan) the token does not own ("Owner access
// denied: …"). Nothing for other requests.
std::optional<std::string> bound_agent_refusal(std::string_view tool, const nlohmann::json& arguments,
                                               const RequestAccess& access);

// For a request with an agent's token: any other `task_id` than the task it
// is bound to, and every one for an agent bound to no task, for the tool or
// method `what` ("Task access denied: …"). Nothing for other requests.
std::optional<std::string> task_access_refusal(const RequestAccess& access, std::string_view what,
                                               std::string_view task_id);

// For a request with the token of an agent started for another project than
// the one open now (or while none is open): "Project access denied: …".
std::optional<std::string> project_switch_refusal(const RequestAccess& access, state::AppState& state);

}  // namespace korvane::mcp
