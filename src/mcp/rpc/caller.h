// Who makes an MCP request, as the method handlers and the tool dispatcher see it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mcp/http/request_access.h"
#include "store/state/abandon_signal.h"

namespace korvane::mcp {

struct Caller {
  // An agent session: opened with role "agent", or holding an agent's token.
  bool is_agent = false;
  // The agent's stage (trimmed; none when not given). From the token for an agent token.
  std::optional<std::string> stage;
  // What the request's bearer token makes it; read_only is the mark of a request without one.
  RequestAccess access;
  // Fires when the session's stream ends: a call still waiting then gives up.
  std::shared_ptr<AbandonSignal> abandoned = AbandonSignal::create();
};

}  // namespace korvane::mcp
