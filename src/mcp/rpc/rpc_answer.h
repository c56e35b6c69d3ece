// Answers to a JSON-RPC request: "2.0", the request's id unchanged, and either
// a result or an error; the error codes and texts of the whole MCP server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

inline constexpr std::int64_t kMethodNotFound = -32601;
inline constexpr std::int64_t kInternalError = -32603;
inline constexpr std::int64_t kResourceReadFailed = -32002;

inline constexpr std::string_view kMethodNotFoundPrefix = "Method not found: ";
inline constexpr std::string_view kToolAuthenticationRequired = "Authentication required for this tool";
inline constexpr std::string_view kResourceAuthenticationRequired = "Authentication required for this resource";

JsonRpcResponse result_answer(const JsonRpcRequest& request, nlohmann::ordered_json result);
JsonRpcResponse error_answer(const JsonRpcRequest& request, std::int64_t code, std::string message);

// Absent and null ids both mark a notification, which gets no answer.
bool expects_answer(const JsonRpcRequest& request);

// A text member of the request's params; empty when params is not an object or
// the member is missing or not a string.
std::string params_text(const JsonRpcRequest& request, std::string_view name);

}  // namespace korvane::mcp
