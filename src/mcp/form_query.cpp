// The decoder of application/x-www-form-urlencoded text.
#include "mcp/form_query.h"

#include "base/utf8.h"

namespace korvane::mcp {
namespace {

// Returns 0 to 15, or -1 for a character that is not a hex digit; decode_component tests for that
// before it uses the value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode_component(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // For "%21" this is 2 * 16 + 1 = 33, the character "!". The loop's own step passes the "%",
      // and the extra 2 passes the digits.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return sanitize_utf8(bytes);
}

}  // namespace

FormPairs decode_form_query(std::string_view query) {
  FormPairs pairs;
  while (!query.empty()) {
    const auto end = query.find('&');
    // Pieces are cut at "&" and "=" before decoding, so an escaped "%26" inside a value stays
    // data.
    std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      pairs.emplace_back(decode_component(piece), std::string());
    } else {
      pairs.emplace_back(decode_component(piece.substr(0, equals)), decode_component(piece.substr(equals + 1)));
    }
  }
  return pairs;
}

Result<std::optional<std::string>> single_parameter(const FormPairs& pairs, std::string_view key) {
  std::optional<std::string> value;
  for (const auto& [name, text] : pairs) {
    if (name != key) continue;
    // The optional records that the key was seen, so "a=&a=1" fails too: an empty first value
    // still counts.
    if (value) return fail("duplicate field `" + std::string(key) + "`");
    value = text;
  }
  return value;
}

}  // namespace korvane::mcp
