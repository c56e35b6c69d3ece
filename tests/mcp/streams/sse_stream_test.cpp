// The event stream on the wire: its header, the endpoint event first, answers
// only on the stream of the session a POST names, keep-alive comments, and the
// session's end when its client goes away.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "mcp/rpc/tools_list_text.h"
#include "server_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Opens event streams against a real server and reads them block by block, with requests sent as
// separate POSTs. A POST is acknowledged with 202 and its answer arrives on the stream whose
// session id it named, so most tests open a client first, post with its id and then read the next
// message. The derived fixtures change one server option each: the dispatcher for large answers,
// the period for keep-alive comments.
class SseStream : public ServerTest {};

TEST_F(SseStream, HeaderAndEndpointEventComeFirst) {
  SseClient client(port_);
  EXPECT_EQ(client.head().status, 200);
  EXPECT_EQ(client.head().header("content-type"), "text/event-stream");
  EXPECT_EQ(client.head().header("cache-control"), "no-cache");
  EXPECT_EQ(client.head().header("transfer-encoding"), "chunked");
  EXPECT_EQ(client.endpoint_block(), "event: endpoint\ndata: http://127.0.0.1:" + std::to_string(port_) +
                                         "/messages?sessionId=" + client.session_id());
  // The id has 26 characters from digits and capitals, without I, L, O and U.
  EXPECT_TRUE(std::regex_match(client.session_id(), std::regex("[0-9A-HJKMNP-TV-Z]{26}"))) << client.session_id();
  EXPECT_EQ(server_->session_count(), 1u);
}

TEST_F(SseStream, AnswersGoOnlyToTheStreamOfTheNamedSession) {
  SseClient first(port_);
  SseClient second(port_);
  ASSERT_NE(first.session_id(), second.session_id());
  // The later session is served first, so an answer sent to the oldest or newest stream, whatever
  // id was named, would show up on the wrong client.
  EXPECT_EQ(post_message(port_, second.session_id(), R"({"jsonrpc":"2.0","id":2,"method":"nope"})").status, 202);
  EXPECT_EQ(post_message(port_, first.session_id(), R"({"jsonrpc":"2.0","id":1,"method":"nope"})").status, 202);
  EXPECT_EQ(first.next_message(),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: nope"}})");
  EXPECT_EQ(second.next_message(),
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: nope"}})");
  // The fixture's keep-alive period is an hour, so any block within these 100 ms would be a stray
  // answer.
  EXPECT_FALSE(first.next_block(100ms).has_value());
}

TEST_F(SseStream, AClientThatGoesAwayClosesItsSession) {
  std::string id;
  {
    // The inner scope ends the client and with it the connection; the id is copied out first for
    // the late request.
    SseClient client(port_);
    id = client.session_id();
    ASSERT_EQ(server_->session_count(), 1u);
  }
  // The server notices the closed connection in its own time, so the count is polled.
  EXPECT_TRUE(eventually([&] { return server_->session_count() == 0; }));
  // Its id is now unknown: the request is refused, and its method never runs.
  auto late =
      post_message(port_, id, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo"}})", bearer());
  EXPECT_EQ(late.status, 404);
  EXPECT_TRUE(dispatcher_->calls().empty());
}

TEST_F(SseStream, AnUnreadableQueryOpensNoSession) {
  struct Case {
    const char* query;
    const char* body;
  };
  const Case cases[] = {
      {"role=agent&role=agent", "Failed to deserialize query string: duplicate field `role`"},
      {"stage=a&stage=b", "Failed to deserialize query string: duplicate field `stage`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto response = http_request(port_, request_text("GET", std::string("/sse?") + c.query, port_));
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, c.body);
    // Checked after each refusal, so a session opened before the query was rejected would be seen.
    EXPECT_EQ(server_->session_count(), 0u);
  }
}

// What the echo tool reports of the session a stream's query opened.
TEST_F(SseStream, RoleAndStageComeFromTheDecodedQuery) {
  struct Case {
    const char* query;
    bool is_agent;
    nlohmann::json stage;
  };
  // Decoding comes before comparison: "%61gent" is "agent", and "agent+" is "agent" with a space,
  // which is not the role because the role is neither trimmed nor matched without regard to case.
  // The stage is trimmed, so "%20design+" becomes "design", and "+++" becomes empty and is
  // reported as null. Unknown fields may repeat, unlike role and stage. A stage is kept even when
  // the caller is no agent.
  const Case cases[] = {
      {"", false, nullptr},
      {"role=agent&stage=implementation", true, "implementation"},
      {"role=%61gent&stage=%20design+", true, "design"},
      {"role=Agent", false, nullptr},
      {"role=agent+", false, nullptr},
      {"role=agent&stage=+++", true, nullptr},
      {"role=agent&stage=", true, nullptr},
      {"other=1&other=2&role=agent", true, nullptr},
      {"stage=r%C3%A9view", false, "r\u00e9view"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    SseClient client(port_, c.query);
    ASSERT_FALSE(client.session_id().empty());
    post_message(port_, client.session_id(),
                 R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo"}})", bearer());
    auto echo = echo_of(client.next_message());
    EXPECT_EQ(echo["is_agent"], c.is_agent);
    EXPECT_EQ(echo["stage"], c.stage);
  }
}

TEST_F(SseStream, PercentEncodedSessionIdsFindTheirSession) {
  SseClient client(port_);
  std::string encoded;
  for (char c : client.session_id()) {
    // Room for the percent sign, two digits and the terminator: '0' becomes "%30". The cast keeps
    // a negative char from printing as more than two digits.
    char piece[4];
    std::snprintf(piece, sizeof piece, "%%%02X", static_cast<unsigned char>(c));
    encoded += piece;
  }
  auto response = http_request(
      port_, request_text("POST", "/messages?x=1&sessionId=" + encoded, port_, {{"Content-Type", "application/json"}},
                          R"({"jsonrpc":"2.0","id":"q","method":"nope"})"));
  EXPECT_EQ(response.status, 202);
  EXPECT_EQ(client.next_message(),
            R"({"jsonrpc":"2.0","id":"q","error":{"code":-32601,"message":"Method not found: nope"}})");
}

// A catalogue larger than one 64 KiB write, as the application's is.
class LargeListingDispatcher : public EchoDispatcher {
 public:
  std::vector<McpToolDefinition> list_tools(const Caller&) override {
    std::vector<McpToolDefinition> tools;
    // The descriptions alone take 300 times 300, or 90,000 characters, which is past 65,536; names
    // and schemas bring the listing above the 96 KiB asserted below.
    for (int i = 0; i < 300; ++i) {
      tools.push_back({"tool_" + std::to_string(i), std::string(300, static_cast<char>('a' + i % 26)),
                       nlohmann::json{{"type", "object"}}, McpToolAnnotations{true}});
    }
    return tools;
  }
};

class SseLargeAnswers : public ServerTest {
  void configure(ServerOptions& options) const override {
    // This replaces the fixture's echo dispatcher in the options, so dispatcher_ records no calls
    // in these tests.
    options.dispatcher = std::make_shared<LargeListingDispatcher>();
  }
};

TEST_F(SseLargeAnswers, AListingLargerThanOneWriteArrivesWholeAndTheStreamGoesOn) {
  SseClient client(port_);
  // The listing depends on nothing but the loop index, so a second instance yields the text the
  // server's own instance must send.
  LargeListingDispatcher tools;
  const std::string listing = tools_list_result_text(tools.list_tools(Caller{}));
  ASSERT_GT(listing.size(), 96u * 1024);
  // The ids are spliced in as raw JSON, one a number and one a string, and must return in the same
  // form. The second round also shows that the first large answer left the stream in step.
  for (const char* id : {"1", "\"two\""}) {
    post_message(port_, client.session_id(),
                 std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"method":"tools/list"})", bearer());
    const auto message = client.next_message();
    ASSERT_TRUE(message);
    // Compared inside EXPECT_TRUE so that a failure prints 200 characters and not two whole
    // listings.
    EXPECT_TRUE(*message == std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"result":)" + listing + "}")
        << message->substr(0, 200);
  }
  post_message(port_, client.session_id(), R"({"jsonrpc":"2.0","id":3,"method":"nope"})");
  EXPECT_EQ(client.next_message(),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: nope"}})");
}

class SseKeepAlive : public ServerTest {
  std::chrono::milliseconds keepalive_period() const override { return 30ms; }
};

TEST_F(SseKeepAlive, AnIdleStreamCarriesKeepAliveComments) {
  SseClient client(port_);
  // Two in a row show that the timer repeats and does not fire just once.
  EXPECT_EQ(client.next_block(), ": keepalive");
  EXPECT_EQ(client.next_block(), ": keepalive");
  // Answers still arrive between the comments, as whole events.
  post_message(port_, client.session_id(), R"({"jsonrpc":"2.0","id":5,"method":"nope"})");
  EXPECT_EQ(client.next_message(),
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found: nope"}})");
}

}  // namespace
}  // namespace korvane::mcp::testing
