// Carrying out one JSON-RPC method for a caller: initialize, the tool and
// resource methods, notifications/initialized; anything else is "Method not found".
#pragma once

#include <functional>

#include "mcp/rpc/caller.h"
#include "mcp/rpc/dispatcher.h"
#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

using AnswerDone = std::move_only_function<void(JsonRpcResponse)>;

// Answers `done` exactly once, maybe later and from another thread (a tool
// call). Blocking work (resource reads, tool handlers) happens inside: the
// server calls it on the blocking pool.
void carry_out_method(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher,
                      AsyncRuntime& runtime, AnswerDone done);

}  // namespace korvane::mcp
