// The queries of the two MCP routes. A failure is the whole plain-text
// refusal: "Failed to deserialize query string: " and the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::mcp {

// GET /sse?role=agent&stage=<stage>
struct SseQuery {
  std::optional<std::string> role;
  std::optional<std::string> stage;
};

// POST /messages?sessionId=<id>
struct MessagesQuery {
  std::string session_id;
};

Result<SseQuery> read_sse_query(std::string_view query);
Result<MessagesQuery> read_messages_query(std::string_view query);

}  // namespace korvane::mcp
