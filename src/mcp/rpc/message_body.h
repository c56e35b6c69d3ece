// The body of POST /messages as one JSON-RPC request: first its JSON syntax
// (400), then its shape (422), each refusal with its fixed text and a reason.
#pragma once

#include <expected>
#include <string_view>

#include "mcp/http/http_refusal.h"
#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

inline constexpr std::size_t kMessageBodyLimit = 2 * 1024 * 1024;
inline constexpr std::string_view kBodyReadRefusal = "Failed to buffer the request body: ";
inline constexpr std::string_view kBodyTooLong = "length limit exceeded";

std::expected<JsonRpcRequest, HttpRefusal> decode_message_body(std::string_view body);

}  // namespace korvane::mcp
