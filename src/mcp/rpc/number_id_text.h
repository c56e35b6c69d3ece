// The id of a JSON-RPC request as the client wrote it, when it is a number.
// A value tree keeps a number beyond 64 bits, or one with a fraction or an
// exponent, only as a double, and the client could no longer match its answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::mcp {

// The exact text of the top-level member "id" of the object `body` when that
// member is a number; none for any other value, for no such member, or for a
// body that is not well-formed JSON.
std::optional<std::string> number_id_text(std::string_view body);

}  // namespace korvane::mcp
