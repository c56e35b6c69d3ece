// Building JSON-RPC answers around a request's id.
#include "mcp/rpc/rpc_answer.h"

namespace korvane::mcp {

// Builds answers that copy the request's id both as a value and as its original text, then fill
// either the result or the error. A null given as the result still counts as present, so it is
// written as null.
JsonRpcResponse result_answer(const JsonRpcRequest& request, nlohmann::ordered_json result) {
  JsonRpcResponse answer;
  answer.id = request.id;
  answer.id_text = request.id_text;
  answer.result = std::move(result);
  return answer;
}

JsonRpcResponse error_answer(const JsonRpcRequest& request, std::int64_t code, std::string message) {
  JsonRpcResponse answer;
  answer.id = request.id;
  answer.id_text = request.id_text;
  answer.error = JsonRpcError{code, std::move(message), std::nullopt};
  return answer;
}

bool expects_answer(const JsonRpcRequest& request) { return request.id.has_value() && !request.id->is_null(); }

std::string params_text(const JsonRpcRequest& request, std::string_view name) {
  if (!request.params || !request.params->is_object()) return {};
  auto found = request.params->find(name);
  // A member of another type, such as {"uri": 5}, gives empty text here, where get would throw a
  // type error.
  if (found == request.params->end() || !found->is_string()) return {};
  return found->get<std::string>();
}

}  // namespace korvane::mcp
