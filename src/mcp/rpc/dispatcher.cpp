// The listing text of a dispatcher that keeps none: written anew for each request.
#include "mcp/rpc/dispatcher.h"

#include "mcp/rpc/tools_list_text.h"

namespace korvane::mcp {

std::shared_ptr<const std::string> McpDispatcher::tools_list_text(const Caller& caller) {
  return std::make_shared<const std::string>(tools_list_result_text(list_tools(caller)));
}

}  // namespace korvane::mcp
