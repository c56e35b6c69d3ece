// Request authentication: only the exact bearer token lets tools/call and
// resources/read run; everything else works without it. Tokens bound to agent
// sessions make the request that agent's, whatever address its stream chose.
#include <gtest/gtest.h>

#include <thread>

#include "agents/tokens/agent_tokens.h"
#include "mcp/rpc/server_instructions.h"
#include "server_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Sends the same echo call with different Authorization headers and reads from the event stream
// who the server took the caller to be. The POST itself is answered with 202 either way; the
// verdict comes as a JSON-RPC message on the stream whose session id the POST named. A call that
// ran shows its access in the echo, and a refused one equals kRefused. The agent tests issue
// tokens through the server's own token table, and the last test uses such a table without a
// server.
class Auth : public ServerTest {};

constexpr std::string_view kEchoCall = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo"}})";
constexpr std::string_view kRefused =
    R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Authentication required for this tool"}})";

// Sends the Authorization headers just as given and in their order, so a test can leave them out
// or repeat them. The list is taken by value, so the added Content-Type doesn't reach the caller's
// copy.
HttpResponse post_with_headers(std::uint16_t port, const std::string& session_id, std::string_view body,
                               std::vector<std::pair<std::string, std::string>> headers) {
  headers.emplace_back("Content-Type", "application/json");
  return http_request(port, request_text("POST", "/messages?sessionId=" + session_id, port, headers, body));
}

TEST_F(Auth, OnlyTheExactBearerTokenRunsATool) {
  SseClient client(port_);
  const std::string token(kTestToken);
  std::string upper = token;
  // The cast to unsigned char is needed because toupper is undefined for negative char values. The
  // upper-case row relies on kTestToken holding at least one lower-case letter; without one,
  // `upper` would equal the token and the call would run.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::optional<std::string> authorization;
    bool runs;
  };
  // The near misses touch both ends of the token: one row adds a character at the end, another
  // drops the first one. The row of 64 letters is a different token altogether.
  const Case cases[] = {
      {"the token", "Bearer " + token, true},
      {"no header", std::nullopt, false},
      {"empty header", "", false},
      {"lower-case scheme", "bearer " + token, false},
      {"two spaces", "Bearer  " + token, false},
      {"one more character", "Bearer " + token + "0", false},
      {"one character less", "Bearer " + token.substr(1), false},
      {"upper-case token", "Bearer " + upper, false},
      {"another token", "Bearer " + std::string(64, 'a'), false},
      {"a byte above 0x7E", "Bearer " + token + "\x80", false},
      {"scheme only", "Bearer ", false},
  };
  // All rows share one stream, so each round must read exactly one answer. One left unread would
  // be taken for the answer of the next row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.authorization) headers.emplace_back("Authorization", *c.authorization);
    EXPECT_EQ(post_with_headers(port_, client.session_id(), kEchoCall, headers).status, 202);
    auto answer = client.next_message();
    ASSERT_TRUE(answer);
    if (c.runs) {
      EXPECT_EQ(echo_of(answer)["access"], "orchestrator");
    } else {
      EXPECT_EQ(*answer, kRefused);
    }
  }
  // Of the eleven rows only the first may run. The count shows that the other ten were stopped
  // before the dispatcher, not merely answered with an error afterwards.
  EXPECT_EQ(dispatcher_->calls().size(), 1u);
}

// Both orders are needed: a server that took the last header would fail both halves, and one that
// accepted any matching header would fail the first.
TEST_F(Auth, TheFirstAuthorizationHeaderCounts) {
  SseClient client(port_);
  post_with_headers(port_, client.session_id(), kEchoCall,
                    {{"Authorization", "Bearer wrong"}, {"Authorization", bearer()}});
  EXPECT_EQ(client.next_message(), kRefused);
  post_with_headers(port_, client.session_id(), kEchoCall,
                    {{"Authorization", bearer()}, {"Authorization", "Bearer wrong"}});
  EXPECT_EQ(echo_of(client.next_message())["access"], "orchestrator");
}

TEST_F(Auth, WithoutTheTokenEverythingButToolCallsAndResourceReadsWorks) {
  SseClient client(port_);
  for (const char* method : {"initialize", "tools/list", "resources/list"}) {
    SCOPED_TRACE(method);
    post_message(port_, client.session_id(), std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + "\"}");
    auto answer = client.next_message();
    ASSERT_TRUE(answer);
    // Looks only for the member name, since the three results differ; a JSON-RPC error has `error`
    // in place of `result`.
    EXPECT_NE(answer->find("\"result\":"), std::string::npos) << *answer;
  }
  post_message(port_, client.session_id(),
               R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"korvane://x"}})");
  EXPECT_EQ(
      client.next_message(),
      R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Authentication required for this resource"}})");
  // Health and the stream itself serve everybody.
  EXPECT_EQ(http_request(port_, request_text("GET", "/health", port_, {{"Authorization", "Bearer nope"}})).status, 200);
  // A wrong token doesn't keep the stream from opening.
  SseClient wrong_token(port_, "", "Bearer nope");
  EXPECT_EQ(wrong_token.head().status, 200);
}

TEST_F(Auth, AnAgentTokenMakesTheRequestThatAgentsWhateverItsAddress) {
  // The second value of the binding is the stage, which comes back below as echo["stage"].
  auto agent_token = server_->agent_tokens()->issue({"task-1", "implementation", "stage"});
  ASSERT_TRUE(agent_token);
  const std::string agent_bearer = "Bearer " + *agent_token;

  // A stream the agent opens with its token, whatever it puts in the address.
  SseClient own(port_, "role=orchestrator&stage=release", agent_bearer);
  // This message is posted without passing the agent's token, so the agent instructions follow
  // from the token the stream was opened with.
  post_message(port_, own.session_id(), R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  EXPECT_EQ(nlohmann::json::parse(*own.next_message())["result"]["instructions"], stage_agent_instructions());
  post_message(port_, own.session_id(), kEchoCall, agent_bearer);
  auto echo = echo_of(own.next_message());
  EXPECT_EQ(echo["access"], "agent");
  EXPECT_EQ(echo["is_agent"], true);
  EXPECT_EQ(echo["stage"], "implementation");
  EXPECT_EQ(echo["task_id"], "task-1");

  // Its token on a session an orchestrator opened: still the agent.
  SseClient orchestrators(port_);
  post_message(port_, orchestrators.session_id(), kEchoCall, agent_bearer);
  echo = echo_of(orchestrators.next_message());
  EXPECT_EQ(echo["access"], "agent");
  EXPECT_EQ(echo["stage"], "implementation");

  // A revoked token is no token.
  server_->agent_tokens()->revoke(*agent_token);
  // Stream and header are the same as in the call before, so only the revocation can explain the
  // different answer.
  post_message(port_, orchestrators.session_id(), kEchoCall, agent_bearer);
  EXPECT_EQ(orchestrators.next_message(), kRefused);
}

TEST(AgentTokens, EachAgentGetsItsOwnTokenAndBinding) {
  agent_tokens::AgentTokens tokens;
  auto first = tokens.issue({"a", "scope", "stage"});
  auto second = tokens.issue({"b", "review", "stage"});
  // Both results are checked here because the lines below dereference them.
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(tokens.find(*first)->task_id, "a");
  EXPECT_EQ(tokens.find(*second)->stage, "review");
  // A lookup needs the whole token: neither a part of one nor the empty string finds an entry.
  EXPECT_FALSE(tokens.find(first->substr(1)));
  EXPECT_FALSE(tokens.find(""));
  tokens.revoke(*first);
  EXPECT_FALSE(tokens.find(*first));
  // Two were issued and one revoked, so the second entry must have survived.
  EXPECT_EQ(tokens.size(), 1u);
}

}  // namespace
}  // namespace korvane::mcp::testing
