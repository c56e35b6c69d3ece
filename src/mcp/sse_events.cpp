// Event texts of the MCP stream.
#include "mcp/sse_events.h"

namespace korvane::mcp {

// The id goes into the query as it stands, unescaped.
std::string messages_endpoint(std::uint16_t port, std::string_view session_id) {
  return "http://127.0.0.1:" + std::to_string(port) + "/messages?sessionId=" + std::string(session_id);
}

// `data` goes out as one data field, so it must hold no line break.
std::string sse_event(std::string_view name, std::string_view data) {
  std::string text;
  // 16 is the fixed text: 7 + 7 + 2 bytes.
  text.reserve(name.size() + data.size() + 16);
  text.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
  return text;
}

}  // namespace korvane::mcp
