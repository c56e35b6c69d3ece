// AppDispatcher: the application's tool-call dispatcher. For each call, in this
// order: the write count, the task's lock (waited for on the runtime, never on
// a blocking-pool thread), the agent checks, then the tool's handler on the
// blocking pool; lock and count are given back on every way out. Listing and
// resources come from parts given at construction.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "mcp/rpc/dispatcher.h"
#include "mcp/rpc/empty_dispatcher.h"
#include "mcp/tools/tool_handler.h"
#include "platform/shell.h"

namespace korvane {
class AsyncMutex;
}

namespace korvane::mcp {

struct AppDispatcherParts {
  // tools/list for the caller; unset lists nothing.
  std::function<std::vector<McpToolDefinition>(const Caller&)> list_tools;
  // tools/list's result text for the caller; unset writes `list_tools` anew each time.
  std::function<std::shared_ptr<const std::string>(const Caller&)> tools_list_text;
  // resources/list; unset lists nothing.
  std::function<std::vector<McpResource>()> list_resources;
  // resources/read; unset answers "Unknown resource URI: <uri>".
  std::function<Result<McpContent>(const platform::AppHandlePtr&, std::string_view uri, const Caller&)> read_resource;
};

class AppDispatcher : public McpDispatcher, public std::enable_shared_from_this<AppDispatcher> {
 public:
  // Always owned by a shared pointer: a call waiting for its task's lock keeps it alive.
  AppDispatcher(platform::AppHandlePtr app, ToolTable tools, AppDispatcherParts parts);

  std::vector<McpToolDefinition> list_tools(const Caller& caller) override;
  std::shared_ptr<const std::string> tools_list_text(const Caller& caller) override;
  void call_tool(ToolCall call, AsyncRuntime& runtime, ToolDone done) override;
  // Only a tool with a kept answer that takes no lock, writes nothing and needs no
  // stage check; a call the door's checks would refuse goes the ordinary way, which refuses it.
  std::optional<ToolOutcome> call_tool_at_once(const ToolCall& call) override;
  std::vector<McpResource> list_resources() override;
  Result<McpContent> read_resource(std::string_view uri, const Caller& caller) override;

  struct CallInFlight;

 private:
  void wait_for_task_lock(std::shared_ptr<AsyncMutex> mutex, std::unique_ptr<CallInFlight> call, AsyncRuntime& runtime);
  void run_call(std::unique_ptr<CallInFlight> call, AsyncRuntime& runtime);

  platform::AppHandlePtr app_;
  ToolTable tools_;
  AppDispatcherParts parts_;
  EmptyDispatcher nothing_;
};

}  // namespace korvane::mcp
