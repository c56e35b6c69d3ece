// Routing, the health check, Host and Origin refusals, and several requests on
// one connection, all as raw HTTP against the real server.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Sends raw requests and checks which layer answers them. Host and Origin are judged before the
// path, so a bad one gets the same refusal on every target tried, even on a path that doesn't
// exist; only then does the route decide between 404 and 405. The tests that loop over targets use
// a new connection for each request, and the last one keeps a single connection through several
// answers.
class HttpRoutes : public ServerTest {};

TEST_F(HttpRoutes, HealthAnswersWithoutAnyHeaderButHost) {
  // request_text supplies a loopback Host by itself when the caller lists none; a Host entry in
  // the list takes its place.
  auto response = http_request(port_, request_text("GET", "/health", port_));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"status":"ok","version":"0.1.0"})");
  EXPECT_EQ(response.header("content-type"), "application/json");
}

TEST_F(HttpRoutes, UnknownPathsAndOtherMethodsGetEmptyRefusals) {
  struct Case {
    const char* method;
    const char* target;
    int status;
  };
  // Paths match as a whole and by letter case, so "/sse/" and "/Health" are unknown and give 404.
  // A known path with the wrong method gives 405, also with a query behind it.
  const Case cases[] = {
      {"GET", "/", 404},
      {"GET", "/nope", 404},
      {"GET", "/sse/", 404},
      {"GET", "/Health", 404},
      {"GET", "/messages", 405},
      {"POST", "/health", 405},
      {"POST", "/sse", 405},
      {"OPTIONS", "/sse", 405},
      {"OPTIONS", "/messages", 405},
      {"DELETE", "/messages", 405},
      {"PUT", "/messages?sessionId=x", 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    auto response = http_request(port_, request_text(c.method, c.target, port_));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, "");
  }
}

TEST_F(HttpRoutes, OnlyLoopbackHostsAndOriginsAreServed) {
  const std::string port = std::to_string(port_);
  // Has to be a valid port other than the server's own: 8080 gives 8081, and 65535, which has no
  // successor, gives 1.
  const std::string other_port = std::to_string(port_ == 65535 ? 1 : port_ + 1);
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  const Case cases[] = {
      {{{"Host", "127.0.0.1:" + port}}, 200},
      {{{"Host", "localhost:" + port}}, 200},
      {{{"Host", "LocalHost:" + port}}, 200},
      {{{"Host", ""}}, 403},  // no Host at all
      {{{"Host", "127.0.0.1"}}, 403},
      {{{"Host", "127.0.0.1:" + other_port}}, 403},
      {{{"Host", "attacker.example:" + port}}, 403},
      {{{"Host", "127.0.0.1.attacker.example:" + port}}, 403},
      {{{"Origin", "http://127.0.0.1:" + port}}, 200},
      {{{"Origin", "http://localhost:" + port}}, 200},
      {{{"Origin", "http://attacker.example"}}, 403},
      {{{"Origin", "http://attacker.example:" + port}}, 403},
      {{{"Origin", "https://127.0.0.1:" + port}}, 403},
      {{{"Origin", "http://127.0.0.1:" + other_port}}, 403},
      {{{"Origin", "null"}}, 403},
  };
  // The fifteen rows run against four targets. "/nowhere" is among them to show that a refusal
  // comes before routing: it gets 403 there, not 404.
  for (const char* target : {"/health", "/sse", "/messages?sessionId=x", "/nowhere"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(target) + " " + c.headers[0].first + ": " + c.headers[0].second);
      const bool post = std::string_view(target).starts_with("/messages");
      auto headers = c.headers;
      if (post) headers.emplace_back("Content-Type", "application/json");
      RawConnection connection(port_);
      connection.send(
          request_text(post ? "POST" : "GET", target, port_, headers, post ? R"({"jsonrpc":"2.0","method":"x"})" : ""));
      // Reads the head only, because an accepted GET /sse keeps its body open and waiting for the
      // end would hang the test.
      auto response = connection.read_head();
      // A 200 in the table means no more than "passed this check". With a good Host "/nowhere"
      // still fails in its route, so only the 403 is compared exactly.
      if (c.status == 403) {
        EXPECT_EQ(response.status, 403);
      } else {
        EXPECT_NE(response.status, 403);
      }
    }
  }
}

// Which Host a second one would make the request is up to whoever reads it:
// the request is refused whatever the two say, and refused before any route.
TEST_F(HttpRoutes, TwoHostHeadersAreABadRequest) {
  const std::string loopback = "127.0.0.1:" + std::to_string(port_);
  // Covers two equal values, a name in other letter case, both orders of a good and a foreign
  // host, and a pair with another header between them. Comparing only neighbours, or only the
  // values, would miss some of these.
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{"Host", loopback}, {"Host", loopback}},
      {{"Host", loopback}, {"host", "attacker.example"}},
      {{"HOST", "attacker.example"}, {"Host", loopback}},
      {{"Host", loopback}, {"Accept", "*/*"}, {"Host", "localhost:" + std::to_string(port_)}},
  };
  for (const char* target : {"/health", "/sse", "/messages?sessionId=x", "/nowhere"}) {
    for (const auto& headers : cases) {
      SCOPED_TRACE(std::string(target) + " " + headers[0].second + " / " + headers.back().second);
      const bool post = std::string_view(target).starts_with("/messages");
      auto sent = headers;
      if (post) sent.emplace_back("Content-Type", "application/json");
      RawConnection connection(port_);
      connection.send(
          request_text(post ? "POST" : "GET", target, port_, sent, post ? R"({"jsonrpc":"2.0","method":"x"})" : ""));
      // 400 and not 403, even where one of the two hosts is foreign, and not 404 for "/nowhere".
      EXPECT_EQ(connection.read_head().status, 400);
    }
  }
  // After sixteen refused requests the server must still answer a plain one and open a stream.
  auto health = http_request(port_, request_text("GET", "/health", port_));
  EXPECT_EQ(health.status, 200);
  SseClient client(port_);
  EXPECT_EQ(client.head().status, 200);
  EXPECT_FALSE(client.session_id().empty());
}

// Each round sends a good request and one for an unknown session, so the connection has to survive
// a 404 too. Each answer is read to its end before the next request goes out; bytes left over
// would be taken for the start of the next answer.
TEST_F(HttpRoutes, OneConnectionServesSeveralRequests) {
  RawConnection connection(port_);
  for (int i = 0; i < 3; ++i) {
    connection.send(request_text("GET", "/health", port_));
    auto health = connection.read_response();
    EXPECT_EQ(health.status, 200);
    connection.send(request_text("POST", "/messages?sessionId=none", port_, {{"Content-Type", "application/json"}},
                                 R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    auto unknown = connection.read_response();
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.complete);
  }
}

}  // namespace
}  // namespace korvane::mcp::testing
