// The JSON records the MCP server exchanges: the JSON-RPC request and answer,
// the error object, tool definitions, resources and content items. Records
// write their members in declared order (tool definitions in byte order of the
// member names, as the catalogue is sent) and leave absent ones out; the
// objects built around them (results) are free and sorted (free_object.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvane::mcp {

struct JsonRpcRequest {
  std::string jsonrpc;               // accepted as any text, never compared
  std::optional<nlohmann::json> id;  // absent or null: a notification
  std::string method;
  std::optional<nlohmann::json> params;
  // A number id as the body wrote it (not a member of the record): answers
  // carry this text, since `id` may hold only the nearest double.
  std::optional<std::string> id_text;
};

struct JsonRpcError {
  std::int64_t code = 0;
  std::string message;
  std::optional<nlohmann::json> data;
};

struct JsonRpcResponse {
  std::string jsonrpc = "2.0";
  std::optional<nlohmann::json> id;
  // Written in place of `id` when set, as it stands (the request's id_text).
  std::optional<std::string> id_text;
  // A present null is written as null.
  std::optional<nlohmann::ordered_json> result;
  // Written in place of `result` when set: a result already in its compact text
  // (a kept listing, shared by every answer that carries it).
  std::shared_ptr<const std::string> result_text;
  std::optional<JsonRpcError> error;
};

struct McpToolAnnotations {
  std::optional<bool> read_only_hint;
};

struct McpToolDefinition {
  std::string name;
  std::string description;
  nlohmann::json input_schema;
  std::optional<McpToolAnnotations> annotations;
};

struct McpResource {
  std::string uri;
  std::string name;
  std::string description;
  std::string mime_type;
};

struct McpContent {
  std::string type = "text";
  std::optional<std::string> text;
  std::optional<std::string> data;
  std::optional<std::string> mime_type;

  static McpContent of_text(std::string text) { return {"text", std::move(text), {}, {}}; }
};

// The request as the JSON-RPC layer reads it from the body text: a member
// given twice, `jsonrpc` or `method` missing or not text, or anything but one
// object fails with the decoder's reason.
Result<JsonRpcRequest> decode_request(std::string_view body);

// Compact JSON text of an answer (invalid UTF-8 inside becomes U+FFFD), its
// id the id_text when the answer has one.
std::string to_compact_text(const JsonRpcResponse& response);

// The same text in pieces, head + *body + tail, so that a result kept as text
// (`body`, none for any other answer) goes out from its shared buffer uncopied.
struct AnswerTextParts {
  std::string head;
  std::shared_ptr<const std::string> body;
  std::string tail;
};
AnswerTextParts to_compact_parts(const JsonRpcResponse& response);

// The records in their ordered value form, to place inside a result.
nlohmann::ordered_json to_ordered(const McpToolDefinition& tool);
nlohmann::ordered_json to_ordered(const McpResource& resource);
nlohmann::ordered_json to_ordered(const McpContent& content);

}  // namespace korvane::mcp
