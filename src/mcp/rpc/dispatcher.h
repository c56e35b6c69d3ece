// McpDispatcher: what the server calls for the methods that reach the tools and
// resources: listing, calling, reading. The server frames the JSON-RPC answers
// around what it returns and runs every call on the runtime's blocking pool, but
// for a tool call the dispatcher answers at once from what it keeps.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "mcp/rpc/caller.h"
#include "mcp/rpc/protocol_records.h"

namespace korvane {
class AsyncRuntime;
}

namespace korvane::mcp {

struct ToolCall {
  std::string name;          // empty when params or `name` is missing or not a string
  nlohmann::json arguments;  // params.arguments as given (null too); {} when missing
  Caller caller;
};

// The tool's items, or its error text (sent as a result with isError true).
using ToolOutcome = Result<std::vector<McpContent>>;
using ToolDone = std::move_only_function<void(ToolOutcome)>;

class McpDispatcher {
 public:
  virtual ~McpDispatcher() = default;

  // tools/list: the entries the caller sees, in catalogue order.
  virtual std::vector<McpToolDefinition> list_tools(const Caller& caller) = 0;
  // The same listing as the compact text of tools/list's result object; a dispatcher
  // whose listings never change keeps each one instead of writing it anew.
  virtual std::shared_ptr<const std::string> tools_list_text(const Caller& caller);

  // tools/call: answers `done` exactly once, from any thread. Called on a
  // blocking-pool thread of `runtime`; a call that waits (a task lock, the
  // builder's answer) hands its wait to the runtime instead of holding the
  // thread, and gives up when `call.caller.abandoned` fires.
  virtual void call_tool(ToolCall call, AsyncRuntime& runtime, ToolDone done) = 0;
  // tools/call answered at once from what the process keeps, on one of the server's
  // own threads, so it reads no file and waits for nothing; none when the call needs
  // more, and call_tool then carries it out as ever.
  virtual std::optional<ToolOutcome> call_tool_at_once(const ToolCall& call);

  // resources/list: the fixed catalogue.
  virtual std::vector<McpResource> list_resources() = 0;
  // resources/read: the one content item of `uri`, or the failure text (-32002).
  virtual Result<McpContent> read_resource(std::string_view uri, const Caller& caller) = 0;
};

}  // namespace korvane::mcp
