// A dispatcher for the server's own tests: it answers with what reached it, so a
// test sees the tool name, the arguments and the caller exactly as the server
// handed them over. Tools: "echo" (the call as JSON), "fail" (an error result),
// "raw" (the `text` argument as it is); any other name is an unknown tool.
#pragma once

#include <mutex>
#include <vector>

#include "mcp/rpc/dispatcher.h"

namespace korvane::mcp::testing {

class EchoDispatcher : public McpDispatcher {
 public:
  std::vector<McpToolDefinition> list_tools(const Caller& caller) override;
  void call_tool(ToolCall call, AsyncRuntime& runtime, ToolDone done) override;
  std::vector<McpResource> list_resources() override;
  Result<McpContent> read_resource(std::string_view uri, const Caller& caller) override;

  // Names of the calls that reached call_tool, in order.
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace korvane::mcp::testing
