// The read result repeats the request's URI exactly; its object is free (sorted).
#include "mcp/rpc/resource_methods.h"

#include "mcp/rpc/free_object.h"
#include "mcp/rpc/rpc_answer.h"

namespace korvane::mcp {
// Turns what the dispatcher returns into JSON-RPC answers: a listing with one entry per resource,
// or a read with a single content item or an error. Only the read looks at the caller, and it
// refuses a read-only one before the dispatcher is asked.
JsonRpcResponse handle_resources_list(const JsonRpcRequest& request, McpDispatcher& dispatcher) {
  auto resources = nlohmann::ordered_json::array();
  for (const auto& resource : dispatcher.list_resources()) resources.push_back(to_ordered(resource));
  return result_answer(request, free_object({{"resources", std::move(resources)}}));
}

JsonRpcResponse handle_resources_read(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher) {
  if (caller.access.read_only())
    return error_answer(request, kInternalError, std::string(kResourceAuthenticationRequired));
  // A missing or non-text uri becomes empty text and is still passed on, so the dispatcher decides
  // its outcome.
  const std::string uri = params_text(request, "uri");
  auto content = dispatcher.read_resource(uri, caller);
  if (!content) return error_answer(request, kResourceReadFailed, content.error());
  // Content without text still gets a "text" member, as an empty string, while an absent mimeType
  // is left out.
  nlohmann::json item = {{"text", content->text.value_or("")}, {"uri", uri}};
  if (content->mime_type) item["mimeType"] = *content->mime_type;
  return result_answer(request, free_object({{"contents", nlohmann::ordered_json::array({free_value(item)})}}));
}

}  // namespace korvane::mcp
