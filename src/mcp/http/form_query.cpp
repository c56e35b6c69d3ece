// The decoder of application/x-www-form-urlencoded text.
#include "mcp/http/form_query.h"

#include "base/percent_decoding.h"
#include "base/utf8.h"

namespace korvane::mcp {
namespace {

// UTF-8 is repaired only after decoding, because one character can be spread over several escapes:
// "%C3%A9" becomes two bytes that together form one letter.
std::string decode_component(std::string_view text) { return sanitize_utf8(percent_decode(text, PlusSign::space)); }

}  // namespace

FormPairs decode_form_query(std::string_view query) {
  FormPairs pairs;
  while (!query.empty()) {
    const auto end = query.find('&');
    std::string_view piece = query.substr(0, end);
    // After the last piece the query becomes empty, which ends the loop.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      pairs.emplace_back(decode_component(piece), std::string());
    } else {
      // Only the first "=" separates, so "a=b=c" gives the key "a" and the value "b=c".
      pairs.emplace_back(decode_component(piece.substr(0, equals)), decode_component(piece.substr(equals + 1)));
    }
  }
  return pairs;
}

Result<std::optional<std::string>> single_parameter(const FormPairs& pairs, std::string_view key) {
  std::optional<std::string> value;
  for (const auto& [name, text] : pairs) {
    // Names are compared after decoding and with case, so an escaped spelling of the key matches
    // as well.
    if (name != key) continue;
    if (value) return fail("duplicate field `" + std::string(key) + "`");
    value = text;
  }
  return value;
}

}  // namespace korvane::mcp
