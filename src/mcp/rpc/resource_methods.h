// resources/list and resources/read: the JSON-RPC frame around the dispatcher's answers.
#pragma once

#include "mcp/rpc/rpc_methods.h"

namespace korvane::mcp {

JsonRpcResponse handle_resources_list(const JsonRpcRequest& request, McpDispatcher& dispatcher);

// Needs the token: a read-only request is refused with -32603, since the
// resources are the project's own files. A failed read is -32002 with its text.
JsonRpcResponse handle_resources_read(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher);

}  // namespace korvane::mcp
