// POST /messages at the HTTP layer: the refusals in their order with their
// exact texts, the 2 MiB body limit, and the 202 that comes before the method.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Posts bodies to /messages and checks what the HTTP answer says before any method runs. The
// checks form a chain: query, content type, JSON syntax, then the shape of the message, and the
// first that fails decides status and text. A request that passes gets an empty 202, and the
// method's own answer arrives later on the session's stream. The tests therefore watch two places:
// the HTTP response, and the stream or the dispatcher's call list, which must stay quiet after a
// refusal.
class Messages : public ServerTest {};

// The server knows no method "ping" and answers it with "Method not found". The message is thus
// well formed for the HTTP layer without running a tool.
constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

HttpResponse post(std::uint16_t port, std::string_view target, std::optional<std::string> content_type,
                  std::string_view body) {
  std::vector<std::pair<std::string, std::string>> headers;
  // Without a value no Content-Type header is sent at all, which isn't the same as an empty one.
  if (content_type) headers.emplace_back("Content-Type", *content_type);
  return http_request(port, request_text("POST", target, port, headers, body));
}

TEST_F(Messages, RefusalsComeInOrderWithTheirTexts) {
  constexpr std::string_view kQuery = "Failed to deserialize query string: ";
  constexpr std::string_view kJson = "Failed to parse the request body as JSON: ";
  constexpr std::string_view kShape = "Failed to deserialize the JSON body into the target type: ";
  const std::string kType = "Expected request with `Content-Type: application/json`";
  struct Case {
    const char* what;
    std::string target;
    std::optional<std::string> content_type;
    std::string body;
    int status;
    std::string text;  // the whole body, or its start for the decoders' reasons
    // True compares the body with `text` in full. False asks for `text` as the start and at least
    // one more character after it, as the rest is the decoder's own wording.
    bool whole;
  };
  // Rows that break two rules show the order. "/messages" with text/plain and "not json" gets the
  // 400 of the query; text/plain with "{" gets 415, not the 400 of the syntax. The four known
  // members may occur only once, while an unknown one such as "x" may repeat.
  const std::vector<Case> cases = {
      {"no sessionId", "/messages", "application/json", std::string(kPing), 400,
       std::string(kQuery) + "missing field `sessionId`", true},
      {"sessionId twice", "/messages?sessionId=a&sessionId=b", "application/json", std::string(kPing), 400,
       std::string(kQuery) + "duplicate field `sessionId`", true},
      {"query before content type", "/messages", "text/plain", "not json", 400,
       std::string(kQuery) + "missing field `sessionId`", true},
      {"no content type", "/messages?sessionId=s", std::nullopt, std::string(kPing), 415, kType, true},
      {"text/plain", "/messages?sessionId=s", "text/plain", std::string(kPing), 415, kType, true},
      {"json as a suffix only", "/messages?sessionId=s", "application/json-seq", std::string(kPing), 415, kType, true},
      {"text/json", "/messages?sessionId=s", "text/json", std::string(kPing), 415, kType, true},
      {"content type before syntax", "/messages?sessionId=s", "text/plain", "{", 415, kType, true},
      {"empty body", "/messages?sessionId=s", "application/json", "", 400, std::string(kJson), false},
      {"broken json", "/messages?sessionId=s", "application/json", "{\"jsonrpc\":", 400, std::string(kJson), false},
      {"trailing text", "/messages?sessionId=s", "application/json", std::string(kPing) + " x", 400, std::string(kJson),
       false},
      {"batch", "/messages?sessionId=s", "application/json", "[" + std::string(kPing) + "]", 422, std::string(kShape),
       false},
      {"bare string", "/messages?sessionId=s", "application/json", "\"ping\"", 422, std::string(kShape), false},
      {"no method", "/messages?sessionId=s", "application/json", R"({"jsonrpc":"2.0","id":1})", 422,
       std::string(kShape) + "missing field `method`", false},
      {"no jsonrpc", "/messages?sessionId=s", "application/json", R"({"id":1,"method":"ping"})", 422,
       std::string(kShape) + "missing field `jsonrpc`", false},
      {"method not text", "/messages?sessionId=s", "application/json", R"({"jsonrpc":"2.0","method":7})", 422,
       std::string(kShape) + "invalid type", false},
      {"method twice", "/messages?sessionId=s", "application/json",
       R"({"jsonrpc":"2.0","method":"ping","method":"tools/call"})", 422,
       std::string(kShape) + "duplicate field `method`", false},
      {"params twice", "/messages?sessionId=s", "application/json",
       R"({"jsonrpc":"2.0","method":"ping","params":{},"params":{}})", 422,
       std::string(kShape) + "duplicate field `params`", false},
      {"id twice", "/messages?sessionId=s", "application/json", R"({"jsonrpc":"2.0","id":1,"id":2,"method":"ping"})",
       422, std::string(kShape) + "duplicate field `id`", false},
      {"jsonrpc twice", "/messages?sessionId=s", "application/json",
       R"({"jsonrpc":"2.0","jsonrpc":"2.0","method":"ping"})", 422, std::string(kShape) + "duplicate field `jsonrpc`",
       false},
      {"accepted", "/messages?sessionId=s", "application/json", std::string(kPing), 202, "", true},
      {"charset", "/messages?sessionId=s", "application/json; charset=utf-8", std::string(kPing), 202, "", true},
      {"letter case", "/messages?sessionId=s", "Application/JSON", std::string(kPing), 202, "", true},
      {"+json suffix", "/messages?sessionId=s", "application/vnd.api+json", std::string(kPing), 202, "", true},
      {"unknown member twice", "/messages?sessionId=s", "application/json",
       R"({"jsonrpc":"2.0","x":1,"x":2,"method":"ping"})", 202, "", true},
      {"other query keys", "/messages?a=1&sessionId=s&a=2", "application/json", std::string(kPing), 202, "", true},
  };
  // The requests that pass every check name a session that exists.
  SseClient stream(port_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string target = c.target;
    // Puts the id of the open stream in place of the literal "sessionId=s" and keeps what follows,
    // so "&a=2" survives. The rows without an id, or with the ids a and b, don't contain that text
    // and are sent as they are.
    if (auto at = target.find("sessionId=s"); at != std::string::npos)
      target.replace(at, std::string_view("sessionId=s").size(), "sessionId=" + stream.session_id());
    auto response = post(port_, target, c.content_type, c.body);
    EXPECT_EQ(response.status, c.status);
    if (c.whole) {
      EXPECT_EQ(response.body, c.text);
    } else {
      EXPECT_TRUE(response.body.starts_with(c.text)) << response.body;
      EXPECT_GT(response.body.size(), c.text.size()) << "a reason follows the fixed text";
    }
    // The content type is checked for refusals only; an accepted request has an empty body.
    if (c.status != 202) {
      EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
    }
  }
}

// A valid request padded with white space to exactly `size` bytes.
std::string body_of_size(std::size_t size) {
  std::string body(kPing);
  // `size` must be at least the 40 bytes of kPing, as resize would cut the text otherwise. JSON
  // allows white space after the value, so the padded body still parses.
  body.resize(size, ' ');
  return body;
}

TEST_F(Messages, TheBodyLimitIsExactlyTwoMebibytes) {
  SseClient client(port_);
  const std::string target = "/messages?sessionId=" + client.session_id();
  // 2 * 1024 * 1024 = 2,097,152 bytes are still accepted, and the answer on the stream shows that
  // the whole body was read and parsed.
  auto at_limit = post(port_, target, "application/json", body_of_size(2'097'152));
  EXPECT_EQ(at_limit.status, 202);
  // This answer has to be taken off the stream here, or the check for silence at the end would
  // find it.
  EXPECT_EQ(client.next_message(),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: ping"}})");

  // One byte more is refused.
  auto over = post(port_, target, "application/json", body_of_size(2'097'153));
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_FALSE(client.next_block(100ms).has_value());
}

// A chunked request states no length in advance, so the server can find the excess only by
// counting while it reads. No stream is open here, yet the answer is 413: the limit is applied
// before the session is looked up.
TEST_F(Messages, AChunkedBodyOverTheLimitIsRefusedToo) {
  const std::string body = body_of_size(2'097'153);
  std::string raw = "POST /messages?sessionId=s HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                    "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // 2,097,153 = 32 * 65,536 + 1, so 32 full chunks reach the limit exactly and a last chunk of one
  // byte crosses it.
  for (std::size_t at = 0; at < body.size(); at += 65536) {
    const std::string piece = body.substr(at, 65536);
    char size[16];
    // A chunk starts with its size in hexadecimal: 65,536 is written as "10000". With line end and
    // terminator that fits the 16 bytes.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    raw += size + piece + "\r\n";
  }
  // The chunk of size zero ends the body.
  raw += "0\r\n\r\n";
  auto response = http_request(port_, raw);
  EXPECT_EQ(response.status, 413);
  EXPECT_EQ(response.body, "Failed to buffer the request body: length limit exceeded");
}

TEST_F(Messages, ARefusedRequestRunsNoMethod) {
  SseClient client(port_);
  const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo"}})";
  // The token is valid, so nothing but the HTTP refusal can keep the tool from running.
  std::vector<std::pair<std::string, std::string>> headers{{"Authorization", bearer()}};
  http_request(port_, request_text("POST", "/messages", port_, headers, call));  // no sessionId, no content type
  headers.emplace_back("Content-Type", "text/plain");
  http_request(port_, request_text("POST", "/messages?sessionId=" + client.session_id(), port_, headers, call));
  // Methods run after the HTTP answer, so a call let through by mistake could show up late.
  // Waiting 200 ms first gives it time to appear before the call list is checked.
  EXPECT_FALSE(client.next_block(200ms).has_value());
  EXPECT_TRUE(dispatcher_->calls().empty());
}

}  // namespace
}  // namespace korvane::mcp::testing
