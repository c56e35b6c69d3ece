// Field tables of the MCP records, spelled once for reading and writing.
#include "mcp/rpc/protocol_records.h"

#include "base/codec/json_emit.h"
#include "base/codec/record.h"
#include "mcp/rpc/number_id_text.h"

namespace korvane::codec {

template <>
struct Spec<mcp::JsonRpcRequest> {
  static constexpr std::string_view name = "JsonRpcRequest";
  static inline const auto fields =
      std::tuple{req("jsonrpc", &mcp::JsonRpcRequest::jsonrpc), opt("id", &mcp::JsonRpcRequest::id),
                 req("method", &mcp::JsonRpcRequest::method), opt("params", &mcp::JsonRpcRequest::params)};
};

template <>
struct Spec<mcp::JsonRpcError> {
  static constexpr std::string_view name = "JsonRpcError";
  static inline const auto fields =
      std::tuple{req("code", &mcp::JsonRpcError::code), req("message", &mcp::JsonRpcError::message),
                 opt("data", &mcp::JsonRpcError::data)};
};

template <>
struct Spec<mcp::JsonRpcResponse> {
  static constexpr std::string_view name = "JsonRpcResponse";
  static inline const auto fields =
      std::tuple{req("jsonrpc", &mcp::JsonRpcResponse::jsonrpc), opt("id", &mcp::JsonRpcResponse::id),
                 opt("result", &mcp::JsonRpcResponse::result), opt("error", &mcp::JsonRpcResponse::error)};
};

template <>
struct Spec<mcp::McpToolAnnotations> {
  static constexpr std::string_view name = "McpToolAnnotations";
  static inline const auto fields = std::tuple{opt("readOnlyHint", &mcp::McpToolAnnotations::read_only_hint)};
};

// Catalogue entries are sent with their members in byte order of the names, like
// every object inside them, not in the order the struct declares them.
template <>
struct Spec<mcp::McpToolDefinition> {
  static constexpr std::string_view name = "McpToolDefinition";
  static inline const auto fields =
      std::tuple{opt("annotations", &mcp::McpToolDefinition::annotations),
                 req("description", &mcp::McpToolDefinition::description),
                 req("inputSchema", &mcp::McpToolDefinition::input_schema), req("name", &mcp::McpToolDefinition::name)};
};

template <>
struct Spec<mcp::McpResource> {
  static constexpr std::string_view name = "McpResource";
  static inline const auto fields =
      std::tuple{req("uri", &mcp::McpResource::uri), req("name", &mcp::McpResource::name),
                 req("description", &mcp::McpResource::description), req("mimeType", &mcp::McpResource::mime_type)};
};

template <>
struct Spec<mcp::McpContent> {
  static constexpr std::string_view name = "McpContent";
  static inline const auto fields =
      std::tuple{req("type", &mcp::McpContent::type), opt("text", &mcp::McpContent::text),
                 opt("data", &mcp::McpContent::data), opt("mimeType", &mcp::McpContent::mime_type)};
};

}  // namespace korvane::codec

namespace korvane::mcp {

Result<JsonRpcRequest> decode_request(std::string_view body) {
  auto decoded = codec::from_text<JsonRpcRequest>(body);
  if (!decoded) return fail(decoded.error().text());
  if (decoded->id && decoded->id->is_number()) decoded->id_text = number_id_text(body);
  return std::move(*decoded);
}

AnswerTextParts to_compact_parts(const JsonRpcResponse& response) {
  if (!response.id_text && !response.result_text) return {codec::to_compact(response), nullptr, {}};
  // Only the record's head and error go through the codec; the id's own text and
  // a result kept as text go in where the record would have put them, in its
  // member order (jsonrpc, id, result, error); a kept result is not copied at all.
  JsonRpcResponse head;
  head.jsonrpc = response.jsonrpc;
  head.error = response.error;
  const std::string outer = codec::to_compact(head);
  const std::size_t split = ("{\"jsonrpc\":" + codec::to_compact_json(nlohmann::json(response.jsonrpc))).size();
  const std::string id = response.id_text ? *response.id_text
                         : response.id    ? codec::to_compact_json(*response.id)
                                          : std::string();
  const std::string result =
      response.result && !response.result_text ? codec::to_compact_json(*response.result) : std::string();
  AnswerTextParts parts;
  parts.head.reserve(split + id.size() + result.size() + 16);
  parts.head.append(outer, 0, split);
  if (response.id_text || response.id) parts.head.append(",\"id\":").append(id);
  if (response.result_text || response.result) parts.head.append(",\"result\":").append(result);
  parts.body = response.result_text;
  parts.tail.assign(outer, split);
  return parts;
}

std::string to_compact_text(const JsonRpcResponse& response) {
  AnswerTextParts parts = to_compact_parts(response);
  std::string text = std::move(parts.head);
  if (parts.body) {
    text.reserve(text.size() + parts.body->size() + parts.tail.size());
    text.append(*parts.body);
  }
  text.append(parts.tail);
  return text;
}

nlohmann::ordered_json to_ordered(const McpToolDefinition& tool) { return codec::to_ordered_value(tool); }
nlohmann::ordered_json to_ordered(const McpResource& resource) { return codec::to_ordered_value(resource); }
// Member by member in the record's order, not written out as text and read back: a tool's
// text (the listing of thousands of tasks) is escaped once, by the answer's writer, which
// also makes its UTF-8 valid.
nlohmann::ordered_json to_ordered(const McpContent& content) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["type"] = content.type;
  if (content.text) out["text"] = *content.text;
  if (content.data) out["data"] = *content.data;
  if (content.mime_type) out["mimeType"] = *content.mime_type;
  return out;
}

}  // namespace korvane::mcp
