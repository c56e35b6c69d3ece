// Puts the tool modules together behind the dispatcher.
#include "mcp/wiring/app_mcp_dispatcher.h"

#include "mcp/catalogue/tool_listing.h"
#include "mcp/tools/app_dispatcher.h"

namespace korvane::mcp {

std::shared_ptr<McpDispatcher> app_mcp_dispatcher(const platform::AppHandlePtr& app) {
  AppDispatcherParts parts;
  parts.list_tools = [](const Caller& caller) { return list_tools_for(caller); };
  return make_app_dispatcher(app, std::move(parts));
}

}  // namespace korvane::mcp
