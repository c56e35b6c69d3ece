// Field tables and value forms of the agent's MCP configuration.
#include "records/mcp_config/mcp_config.h"

#include "base/codec/record.h"

namespace korvane::codec {

// Builds the agent's server entry and writes the configuration as JSON. The field tables tie each
// member to its JSON key and are what codec::to_compact works from, so renaming a key here changes
// the written text. The caller puts the built entry into a McpConfig before writing it.
template <>
struct Spec<records::McpServerHeaders> {
  static constexpr std::string_view name = "McpServerHeaders";
  static inline const auto fields = std::tuple{req("Authorization", &records::McpServerHeaders::authorization)};
};

template <>
struct Spec<records::McpServerEntry> {
  static constexpr std::string_view name = "McpServerEntry";
  static inline const auto fields = std::tuple{
      req("type", &records::McpServerEntry::type),
      req("url", &records::McpServerEntry::url),
      req("headers", &records::McpServerEntry::headers),
  };
};

template <>
struct Spec<records::McpServers> {
  static constexpr std::string_view name = "McpServers";
  static inline const auto fields = std::tuple{req("korvane", &records::McpServers::korvane)};
};

template <>
struct Spec<records::McpConfig> {
  static constexpr std::string_view name = "McpConfig";
  static inline const auto fields = std::tuple{req("mcpServers", &records::McpConfig::mcp_servers)};
};

}  // namespace korvane::codec

namespace korvane::records {
namespace {

bool is_unreserved(unsigned char c) {
  // Plain ASCII ranges keep the result independent of the locale, which isalnum would not.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percent_encode_query_value(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    // char may be signed; as an unsigned byte the shift below gives an index from 0 to 15. A space
    // (0x20) becomes "%20", and the two bytes C3 A9 become "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0f]);
    }
  }
  return encoded;
}

McpServerEntry build_mcp_server_entry(std::uint16_t port, std::string_view stage, std::string_view token) {
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/sse?role=agent&stage=";
  // Encoding keeps a stage such as "a&b" one value ("a%26b") instead of starting another
  // parameter.
  url += percent_encode_query_value(stage);
  // The values follow the member order of McpServerEntry: type, url, headers. The token goes in
  // unencoded, since it is part of a header and not of the URL.
  return McpServerEntry{"sse", std::move(url), McpServerHeaders{"Bearer " + std::string(token)}};
}

std::string mcp_config_json(const McpConfig& config) { return codec::to_compact(config); }

}  // namespace korvane::records
