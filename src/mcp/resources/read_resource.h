// resources/read: the one content item of a resource URI, made from the open
// project's folder at the moment of the request. Nothing is cached or written.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "mcp/rpc/protocol_records.h"

namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

// URIs match exactly: "korvane://config", "korvane://repo-profile",
// "korvane://design-system", "korvane://tasks/<id>[/design|/architecture]".
// Failures are the texts the JSON-RPC layer sends with -32002.
Result<McpContent> read_mcp_resource(state::AppState& state, std::string_view uri);

// The task a "korvane://tasks/<id>[/…]" URI names, as written (unchecked);
// none for the other URIs.
std::optional<std::string_view> resource_task_id(std::string_view uri);

}  // namespace korvane::mcp
