// Both queries through the one form decoder.
#include "mcp/http/route_queries.h"

#include "mcp/http/form_query.h"

namespace korvane::mcp {
namespace {

// Decodes a route's query into pairs, picks out the named parameters and puts one common prefix
// before the reason of a failure.
constexpr std::string_view kRefusal = "Failed to deserialize query string: ";

std::unexpected<std::string> refused(const std::string& reason) { return fail(std::string(kRefusal) + reason); }

}  // namespace

Result<SseQuery> read_sse_query(std::string_view query) {
  const FormPairs pairs = decode_form_query(query);
  auto role = single_parameter(pairs, "role");
  // Only a failed lookup is refused here; an absent role or stage stays an empty optional for the
  // caller to judge.
  if (!role) return refused(role.error());
  auto stage = single_parameter(pairs, "stage");
  if (!stage) return refused(stage.error());
  return SseQuery{std::move(*role), std::move(*stage)};
}

Result<MessagesQuery> read_messages_query(std::string_view query) {
  auto session_id = single_parameter(decode_form_query(query), "sessionId");
  if (!session_id) return refused(session_id.error());
  // The outer result has succeeded, but the inner optional may still be empty.
  if (!*session_id) return refused("missing field `sessionId`");
  return MessagesQuery{std::move(**session_id)};
}

}  // namespace korvane::mcp
