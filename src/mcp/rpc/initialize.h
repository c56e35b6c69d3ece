// The answer to "initialize": protocol version, server name and version,
// capabilities and the instructions for the kind of client.
#pragma once

#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

inline constexpr std::string_view kProtocolVersion = "2024-11-05";
inline constexpr std::string_view kServerName = "korvane";
inline constexpr std::string_view kServerVersion = "0.1.0";

// The same answer for every client of one kind; the request's params are not read.
JsonRpcResponse handle_initialize(const JsonRpcRequest& request, bool is_agent);

}  // namespace korvane::mcp
