// tools/list and tools/call: the JSON-RPC frame around the dispatcher's answers.
#pragma once

#include "mcp/rpc/rpc_methods.h"

namespace korvane::mcp {

// An agent's listing also writes its binding's tools-listed marker, once.
JsonRpcResponse handle_tools_list(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher);

// The answer of a call the dispatcher answers at once (see call_tool_at_once); false,
// with `done` untouched, when handle_tools_call must carry it out.
bool answer_tools_call_at_once(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher,
                               AnswerDone& done);

// Refused with -32603 for a read-only request before anything else is looked at.
void handle_tools_call(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher,
                       AsyncRuntime& runtime, AnswerDone done);

// The result of a tool call: {"content": items} with the items as records, or
// for an error {"content": [{"text": ..., "type": "text"}], "isError": true}, all free.
nlohmann::ordered_json tool_call_result(const ToolOutcome& outcome);

}  // namespace korvane::mcp
