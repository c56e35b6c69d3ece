// Syntax through the strict JSON reader, shape through the record decoder, so a
// member given twice is caught although a parsed value would keep the last.
#include "mcp/rpc/message_body.h"

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"

namespace korvane::mcp {

std::expected<JsonRpcRequest, HttpRefusal> decode_message_body(std::string_view body) {
  if (auto syntax = parse_json(body); !syntax)
    return std::unexpected(HttpRefusal{400, "Failed to parse the request body as JSON: " + syntax.error().text()});
  auto request = decode_request(body);
  if (!request)
    return std::unexpected(
        HttpRefusal{422, "Failed to deserialize the JSON body into the target type: " + request.error()});
  return std::move(*request);
}

}  // namespace korvane::mcp
