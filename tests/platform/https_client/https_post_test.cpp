// The bounded POST against a stand-in service on 127.0.0.1: what is sent, what
// comes back, the limits, and the addresses it refuses before any connection.
#include "platform/https_client/https_post.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/https_client/standin_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "platform/updater/tls_loopback_server.h"

namespace korvane::https_client {
namespace {

using namespace std::chrono_literals;
using standin::StandinAnswer;
using standin::StandinHttpServer;

// The refusal table compares whole messages, so this text has to equal the client's cause word for
// word; rewording it on one side fails the four rows that use it.
constexpr const char* kNeedsHttps = "the address must use https (plain http only to a loopback address)";
const Headers kJsonHeaders = {{"Content-Type", "application/json"}, {"User-Agent", "korvane-desktop/1.3.0"}};

// Limits a hung answer reaches soon, and an answer of the loopback stand-in,
// however loaded the machine, never does.
PostLimits short_limits() {
  PostLimits limits;
  limits.connect_timeout = 2s;
  limits.total_timeout = 3s;
  return limits;
}

// Holds only for a failure whose error contains the text. A post that succeeded gives false before
// error() is read, so a test expecting a failure fails cleanly here.
bool mentions(const Result<PostAnswer>& posted, std::string_view text) {
  return !posted && posted.error().find(text) != std::string::npos;
}

TEST(HttpsPost, SendsTheBodyAndHeadersAndGivesBackAnyAnswer) {
  StandinHttpServer server;
  StandinAnswer created;
  created.status = 201;
  created.headers = {{"X-Answer", "one"}, {"Content-Type", "text/plain"}};
  created.body = "made";
  server.script("/batch", created);
  StandinAnswer failed;
  failed.status = 500;
  failed.body = "broken";
  // Scripts are keyed by the path alone, so this one also answers the request to /decide?v=3
  // below.
  server.script("/decide", failed);

  auto posted = https_post(server.base_url() + "/batch", kJsonHeaders, R"({"a":1})");
  ASSERT_TRUE(posted) << posted.error();
  EXPECT_EQ(posted->status, 201);
  EXPECT_EQ(posted->body, "made");
  EXPECT_EQ(posted->headers.at("x-answer"), "one") << "header names come in lower case";
  EXPECT_EQ(posted->headers.at("content-type"), "text/plain");

  auto refused = https_post(server.base_url() + "/decide?v=3", kJsonHeaders, "{}");
  ASSERT_TRUE(refused) << "a failed status is still an answer";
  EXPECT_EQ(refused->status, 500);
  EXPECT_EQ(refused->body, "broken");

  auto requests = server.requests();
  // An ASSERT, since the lines below index the vector and must not run on a shorter one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/batch");
  EXPECT_EQ(requests[0].body, R"({"a":1})");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "korvane-desktop/1.3.0");
  // The body {"a":1} is 7 bytes long; the test sets no length itself, so the client has to work it
  // out.
  EXPECT_EQ(requests[0].headers.at("content-length"), "7");
  EXPECT_EQ(requests[0].headers.at("host"), server.base_url().substr(7));
  EXPECT_EQ(requests[1].target, "/decide?v=3");
}

TEST(HttpsPost, AnAnswerThatNeverComesEndsAtTheWholeRequestLimit) {
  StandinHttpServer server;
  StandinAnswer hang;
  hang.kind = StandinAnswer::Kind::hang;
  server.script("/batch", hang);
  auto posted = https_post(server.base_url() + "/batch", kJsonHeaders, "{}", short_limits());
  EXPECT_TRUE(mentions(posted, "the server did not answer in time")) << posted.error();
  EXPECT_TRUE(posted.error().starts_with("Failed to post to " + server.base_url() + "/batch: ")) << posted.error();
}

TEST(HttpsPost, HeadersOnlyAnswersWithTheStatusWhateverTheBodyDoes) {
  StandinHttpServer server;
  StandinAnswer endless;
  endless.kind = StandinAnswer::Kind::endless_body;
  endless.headers = {{"X-Answer", "one"}};
  endless.body = "partial";
  server.script("/endless", endless);
  StandinAnswer big;
  big.body = std::string(4096, 'x');
  server.script("/big", big);

  PostLimits limits = short_limits();
  // The cap tells the two paths apart: /endless sends only the 7 bytes of "partial", well under
  // 1024, so time ends it, while the 4096 bytes of /big break the cap.
  limits.max_body = 1024;
  auto whole = https_post(server.base_url() + "/endless", kJsonHeaders, "{}", limits);
  EXPECT_TRUE(mentions(whole, "the server did not answer in time")) << "the body is read to its end otherwise";
  EXPECT_FALSE(https_post(server.base_url() + "/big", kJsonHeaders, "{}", limits)) << "and held to the cap";

  // Everything else in the limits stays as it was, so the two paths that just failed can succeed
  // only because of this flag.
  limits.headers_only = true;
  for (const std::string path : {"/endless", "/big"}) {
    auto posted = https_post(server.base_url() + path, kJsonHeaders, "{}", limits);
    ASSERT_TRUE(posted) << path << ": " << posted.error();
    // Neither script sets a status, so both answer with the default 200.
    EXPECT_EQ(posted->status, 200) << path;
    EXPECT_EQ(posted->body, "") << path;
  }
  // Asked once more outside the loop because only /endless is scripted with this header.
  auto posted = https_post(server.base_url() + "/endless", kJsonHeaders, "{}", limits);
  ASSERT_TRUE(posted) << posted.error();
  EXPECT_EQ(posted->headers.at("x-answer"), "one");
}

TEST(HttpsPost, NoAnswerAtAllIsAFailure) {
  StandinHttpServer server;
  StandinAnswer close;
  // The request is read and the connection closed with no byte of answer; the client must report
  // that as a failure, not as an answer with an empty body.
  close.kind = StandinAnswer::Kind::close;
  server.script("/closed", close);
  EXPECT_FALSE(https_post(server.base_url() + "/closed", kJsonHeaders, "{}", short_limits()));

  StandinAnswer big;
  big.body = std::string(4096, 'x');
  server.script("/big", big);
  PostLimits capped = short_limits();
  capped.max_body = 1024;
  auto too_big = https_post(server.base_url() + "/big", kJsonHeaders, "{}", capped);
  EXPECT_TRUE(mentions(too_big, "the answer is larger than allowed")) << too_big.error();

  // A port nobody listens on any more.
  std::uint16_t port = 0;
  {
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The number is read while the acceptor is open;
    // leaving the block closes it, so a connect to that port is then refused.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    port = acceptor.local_endpoint().port();
  }
  const std::string refused_url = "http://127.0.0.1:" + std::to_string(port) + "/batch";
  auto refused = https_post(refused_url, kJsonHeaders, "{}", short_limits());
  // Stops here on an unexpected success, because the next line reads the error.
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to post to " + refused_url + ": ")) << refused.error();
}

TEST(HttpsPost, RefusesWhatCouldLeaveTheMachineInTheClearOrSplitTheRequest) {
  StandinHttpServer server;
  const std::string port = server.base_url().substr(server.base_url().rfind(':'));
  const struct {
    std::string url;
    Headers headers;
    std::string cause;
  } cases[] = {
      {"http://example.com/batch", kJsonHeaders, kNeedsHttps},
      {"http://localhost" + port + "/batch", kJsonHeaders, kNeedsHttps},
      {"http://10.0.0.1" + port + "/batch", kJsonHeaders, kNeedsHttps},
      {"ftp://127.0.0.1" + port + "/batch", kJsonHeaders, kNeedsHttps},
      {"127.0.0.1" + port + "/batch", kJsonHeaders, "not a valid address"},
      {"http://user@127.0.0.1" + port + "/batch", kJsonHeaders, "not a valid address"},
      {"http://127.0.0.1" + port + "/a b", kJsonHeaders, "not a valid address"},
      {server.base_url() + "/batch", {{"X-Evil", "a\r\nHost: elsewhere"}}, "a header holds a line break"},
      {server.base_url() + "/batch", {{"X-Evil\n", "a"}}, "a header holds a line break"},
  };
  for (const auto& c : cases) {
    auto posted = https_post(c.url, c.headers, "{}", short_limits());
    ASSERT_FALSE(posted) << c.url;
    // Compares the whole message, so the address must come back in it exactly as it was given,
    // even when it is not a valid one.
    EXPECT_EQ(posted.error(), "Failed to post to " + c.url + ": " + c.cause);
  }
  EXPECT_TRUE(server.requests().empty()) << "nothing was sent";
}

TEST(HttpsPost, VerifiesTheServerCertificateAgainstTheSystemStore) {
  updater::testing::TlsLoopbackServer tls;
  PostLimits limits;
  limits.connect_timeout = 5s;
  limits.total_timeout = 10s;
  // Has to run before SSL_CERT_FILE is set below: at this point nothing vouches for the loopback
  // server's certificate, and the handshake must fail for that reason.
  auto untrusted = https_post(tls.url("/batch"), kJsonHeaders, "{}", limits);
  EXPECT_TRUE(mentions(untrusted, "certificate verify failed")) << untrusted.error();

  support::TempFolder folder;
  const auto trusted = folder.path() / "trusted.pem";
  support::write_text(trusted, tls.certificate_pem());
  // OpenSSL takes its default certificate file from this variable. The same server and limits now
  // succeed, which also shows that the client does not hold on to the trust it loaded for the
  // first post. Declared after the folder, so the variable is restored before the folder object
  // goes.
  support::ScopedEnv trust("SSL_CERT_FILE", trusted.string());
  auto posted = https_post(tls.url("/batch"), kJsonHeaders, "{}", limits);
  ASSERT_TRUE(posted) << posted.error();
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->body, "{}");

  // https to a server that speaks none: never falls back to the clear.
  StandinHttpServer plain;
  std::string url = plain.base_url() + "/batch";
  // Swaps the 4 characters of "http" for "https" and keeps the address and port, so a TLS
  // handshake goes to a server that expects plain HTTP.
  url.replace(0, 4, "https");
  auto no_tls = https_post(url, kJsonHeaders, "{}", limits);
  EXPECT_TRUE(mentions(no_tls, "the secure connection failed")) << no_tls.error();
}

}  // namespace
}  // namespace korvane::https_client
