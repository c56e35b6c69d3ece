// The initialize result is a free object: sorted member names at every level.
#include "mcp/rpc/initialize.h"

#include "mcp/rpc/free_object.h"
#include "mcp/rpc/rpc_answer.h"
#include "mcp/rpc/server_instructions.h"

namespace korvane::mcp {

JsonRpcResponse handle_initialize(const JsonRpcRequest& request, bool is_agent) {
  nlohmann::json result = {
      {"protocolVersion", kProtocolVersion},
      {"capabilities",
       {{"tools", {{"listChanged", false}}}, {"resources", {{"subscribe", false}, {"listChanged", false}}}}},
      {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}},
      {"instructions", is_agent ? stage_agent_instructions() : orchestrator_instructions()},
  };
  return result_answer(request, free_value(result));
}

}  // namespace korvane::mcp
