// The agent's MCP configuration text, byte for byte, from port, stage and token.
#include "records/mcp_config/mcp_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvane::records {
namespace {

// Builds the entry, wraps it in the two outer objects and writes it, so the tests compare the text
// as a whole, including key order and the lack of blanks.
std::string config_text(std::uint16_t port, std::string_view stage, std::string_view token) {
  return mcp_config_json(McpConfig{McpServers{build_mcp_server_entry(port, stage, token)}});
}

TEST(McpConfigText, IsCompactWithItsKeysInOrder) {
  struct Case {
    const char* label;
    std::uint16_t port;
    std::string stage;
    std::string token;
    std::string expected;
  };
  // The port rows are the smallest port above zero and 65535, the largest value a uint16 holds.
  const Case cases[] = {
      {"an ordinary stage", 43117, "implementation", "0a1b",
       R"({"mcpServers":{"korvane":{"type":"sse","url":"http://127.0.0.1:43117/sse?role=agent&stage=implementation",)"
       R"("headers":{"Authorization":"Bearer 0a1b"}}}})"},
      {"the lowest port", 1, "scope", "t",
       R"({"mcpServers":{"korvane":{"type":"sse","url":"http://127.0.0.1:1/sse?role=agent&stage=scope",)"
       R"("headers":{"Authorization":"Bearer t"}}}})"},
      {"the highest port", 65535, "scope", "t",
       R"({"mcpServers":{"korvane":{"type":"sse","url":"http://127.0.0.1:65535/sse?role=agent&stage=scope",)"
       R"("headers":{"Authorization":"Bearer t"}}}})"},
      {"a token holding a quote and a backslash", 8080, "review", "a\"b\\c",
       R"({"mcpServers":{"korvane":{"type":"sse","url":"http://127.0.0.1:8080/sse?role=agent&stage=review",)"
       R"("headers":{"Authorization":"Bearer a\"b\\c"}}}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config_text(c.port, c.stage, c.token), c.expected) << c.label;
    // A second check by a JSON parser: with an unescaped quote or backslash from the token the
    // text would no longer parse.
    EXPECT_TRUE(nlohmann::json::accept(config_text(c.port, c.stage, c.token))) << c.label;
  }
}

// Left bare, `&` would start a new parameter and `#` would end the query. A blank becomes `%20`,
// not `+`, and a plus sign itself becomes `%2B`.
TEST(McpConfigText, EncodesTheStageAsAQueryValue) {
  struct Case {
    std::string stage;
    std::string encoded;
  };
  const Case cases[] = {
      {"design review", "design%20review"},
      {"a&b=c", "a%26b%3Dc"},
      {"Az09-_.~", "Az09-_.~"},  // unreserved characters stay as they are
      {"50%+/?#", "50%25%2B%2F%3F%23"},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},  // UTF-8 bytes one by one, upper-case hex
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode_query_value(c.stage), c.encoded) << c.stage;
    // Goes through the entry builder too, so leaving out the encoding there would show. An empty
    // stage keeps its key, and the URL ends in `stage=`.
    EXPECT_EQ(build_mcp_server_entry(9, c.stage, "t").url, "http://127.0.0.1:9/sse?role=agent&stage=" + c.encoded)
        << c.stage;
  }
}

}  // namespace
}  // namespace korvane::records
