// The MCP configuration an agent is started with: one server, "korvane", reached
// over server-sent events on loopback with the agent's bearer token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::records {

// Written {"Authorization":"Bearer <token>"}.
struct McpServerHeaders {
  std::string authorization;
  bool operator==(const McpServerHeaders&) const = default;
};

// Written {"type":"sse","url":…,"headers":{…}}.
struct McpServerEntry {
  std::string type;
  std::string url;
  McpServerHeaders headers;
  bool operator==(const McpServerEntry&) const = default;
};

// The servers map: the one entry under "korvane".
struct McpServers {
  McpServerEntry korvane;
  bool operator==(const McpServers&) const = default;
};

// Written {"mcpServers":{"korvane":{…}}}.
struct McpConfig {
  McpServers mcp_servers;
  bool operator==(const McpConfig&) const = default;
};

// The entry of an agent of `stage` for the server on `port` with `token`:
// url "http://127.0.0.1:<port>/sse?role=agent&stage=<stage percent-encoded>".
McpServerEntry build_mcp_server_entry(std::uint16_t port, std::string_view stage, std::string_view token);

// The whole configuration as compact JSON, keys in declaration order.
std::string mcp_config_json(const McpConfig& config);

// RFC 3986 percent-encoding of a query value: every byte but letters, digits
// and "-._~" becomes %XX (upper-case hex).
std::string percent_encode_query_value(std::string_view value);

}  // namespace korvane::records
