// The method table, by exact name and letter case.
#include "mcp/rpc/rpc_methods.h"

#include "mcp/rpc/initialize.h"
#include "mcp/rpc/resource_methods.h"
#include "mcp/rpc/rpc_answer.h"
#include "mcp/rpc/tool_methods.h"

namespace korvane::mcp {

// Compares the method name with the known ones in turn and gives the handler's answer to `done`.
// The other branches call `done` before returning; tools/call moves it onward, so its answer may
// come later. An answer is built even when the request has no id.
void carry_out_method(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher,
                      AsyncRuntime& runtime, AnswerDone done) {
  const std::string& method = request.method;
  if (method == "initialize") return done(handle_initialize(request, caller.is_agent));
  if (method == "tools/list") return done(handle_tools_list(request, caller, dispatcher));
  if (method == "resources/list") return done(handle_resources_list(request, dispatcher));
  if (method == "resources/read") return done(handle_resources_read(request, caller, dispatcher));
  if (method == "notifications/initialized") return done(result_answer(request, nullptr));
  if (method == "tools/call") return handle_tools_call(request, caller, dispatcher, runtime, std::move(done));
  // Reached only when no name matched, so "Tools/List" gets -32601 with "Method not found:
  // Tools/List".
  done(error_answer(request, kMethodNotFound, std::string(kMethodNotFoundPrefix) + method));
}

}  // namespace korvane::mcp
