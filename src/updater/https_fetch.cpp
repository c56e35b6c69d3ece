// The updater's GET on Beast and OpenSSL, run on an io_context of its own on
// the calling thread, so a stalled server can never hold the caller past the limits.
#include "updater/https_fetch.h"

#include <algorithm>

#include <openssl/ssl.h>

#include "base/asio.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace korvane::updater {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Fetches a URL with a coroutine that the blocking https_get runs to its end. fetch_following
// loops over redirects, fetch_once opens a new connection for each hop, and exchange sends the
// request and reads the answer over plain TCP or TLS alike. An Answer carries either a redirect's
// location or the final body back up that chain. One Deadline, made before the first hop, is
// shared by all of them, so redirects do not buy more time.
struct Answer {
  bool redirect = false;
  std::string location;
  std::string body;
};

// Each step gets the step limit or what is left of the whole, whichever is less.
class Deadline {
 public:
  // The end is fixed here, once, so the object must be made when the whole fetch starts.
  explicit Deadline(const FetchLimits& limits)
      : end_(Clock::now() + limits.total_timeout), step_(limits.step_timeout) {}
  bool passed() const { return Clock::now() >= end_; }
  // With a 30 s step and 12 s left this gives 12 s; once the end has passed it gives 1 ms, never
  // zero or a negative time. Since it still grants that millisecond, the read loop also asks
  // passed().
  Clock::duration next() const {
    return std::max<Clock::duration>(std::min<Clock::duration>(step_, end_ - Clock::now()),
                                     std::chrono::milliseconds(1));
  }

 private:
  Clock::time_point end_;
  Clock::duration step_;
};

std::string shown(const UpdateUrl& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  return (url.tls ? "https://" : "http://") + host + ":" + std::to_string(url.port) + url.target;
}

// The two limits a caller sets get a plain sentence; other errors keep the library's own message.
std::string cause(const beast::error_code& ec) {
  if (ec == beast::error::timeout) return "the server did not answer in time";
  if (ec == http::error::body_limit) return "the answer is larger than allowed";
  return ec.message();
}

// Unlike shown, this leaves out the scheme's default port: "::1" with TLS gives "[::1]" on port
// 443 and "[::1]:8443" on port 8443.
std::string host_header(const UpdateUrl& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  const bool default_port = url.port == (url.tls ? 443 : 80);
  return default_port ? host : host + ":" + std::to_string(url.port);
}

// Other 3xx answers, such as 304, are not followed and fail in exchange as a status outside 200 to
// 299.
bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request and answer pass through stream, while lowest is the TCP layer beneath it, which
// holds the timer; for plain http both are the same object. The header is read on its own first,
// so that a redirect or an error status is settled before the body is downloaded.
template <class Stream>
asio::awaitable<Result<Answer>> exchange(Stream& stream, beast::tcp_stream& lowest, const UpdateUrl& url,
                                         const FetchLimits& limits, const std::string& user_agent,
                                         const FetchProgress& progress, const Deadline& deadline) {
  http::request<http::empty_body> request(http::verb::get, url.target, 11);
  request.set(http::field::host, host_header(url));
  request.set(http::field::user_agent, user_agent);
  request.set(http::field::accept, "*/*");
  // One request per connection, as each hop connects anew.
  request.set(http::field::connection, "close");
  beast::error_code ec;
  lowest.expires_after(deadline.next());
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(cause(ec));

  // The same buffer must serve the header and body reads, because the header read may already have
  // taken in the first bytes of the body.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // This limit also stops a body whose length was not declared, such as a chunked one, while it is
  // being read.
  parser.body_limit(limits.max_body);
  lowest.expires_after(deadline.next());
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(cause(ec));
  const unsigned status = parser.get().result_int();
  if (is_redirect(status)) {
    Answer answer;
    answer.redirect = true;
    // A redirect without a Location header gives an empty string here, which is left to
    // resolve_redirect. Progress hears nothing of redirects.
    answer.location = std::string(parser.get()[http::field::location]);
    co_return answer;
  }
  if (status < 200 || status > 299) co_return fail("the server answered " + std::to_string(status));
  std::optional<std::uint64_t> declared;
  if (auto length = parser.content_length()) declared = *length;
  // Refuses an oversized answer before started is called. Without a declared length, started gets
  // an empty optional.
  if (declared && *declared > limits.max_body) co_return fail("the answer is larger than allowed");
  if (progress.started) progress.started(declared);

  std::size_t seen = 0;
  // An empty body is already done here, so the loop is skipped and received is not called.
  while (!parser.is_done()) {
    if (deadline.passed()) co_return fail("the download took too long");
    // The timer is set again for each read, so a slow but steady download is bound by the total
    // limit, not by one step.
    lowest.expires_after(deadline.next());
    co_await http::async_read_some(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(cause(ec));
    const std::size_t now = parser.get().body().size();
    // Reports the growth, not the total: a body going from 4096 to 10000 bytes reports 5904. A
    // read that adds no body bytes reports nothing.
    if (now > seen && progress.received) progress.received(now - seen);
    seen = now;
  }
  Answer answer;
  answer.body = std::move(parser.get().body());
  co_return answer;
}

// Makes one request without following redirects. For plain http the check is on the peer actually
// connected, not on the host's name, and comes before the request is sent.
asio::awaitable<Result<Answer>> fetch_once(const UpdateUrl& url, const FetchLimits& limits,
                                           const std::string& user_agent, const FetchProgress& progress,
                                           const Deadline& deadline) {
  auto executor = co_await asio::this_coro::executor;
  beast::error_code ec;
  tcp::resolver resolver(executor);
  const std::string service = std::to_string(url.port);
  auto endpoints = co_await resolver.async_resolve(url.host, service, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(cause(ec));

  if (!url.tls) {
    beast::tcp_stream stream(executor);
    stream.expires_after(deadline.next());
    co_await stream.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(cause(ec));
    // Plain http only ever reaches this machine.
    if (!stream.socket().remote_endpoint(ec).address().is_loopback()) co_return fail("not a loopback address");
    co_return co_await exchange(stream, stream, url, limits, user_agent, progress, deadline);
  }

  ssl::context context(ssl::context::tls_client);
  // Leaves TLS 1.2 and later.
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  context.set_default_verify_paths(ec);
  if (ec) co_return fail("the system's certificate store could not be read: " + ec.message());
  // Without this, a client handshake would succeed even with a certificate that does not verify.
  context.set_verify_mode(ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(executor, context);
  boost::system::error_code not_an_address;
  (void)asio::ip::make_address(url.host, not_an_address);
  // Server name indication carries DNS names, not IP addresses, so it is set only when the host
  // does not parse as an address. It must be set before the handshake.
  if (not_an_address) SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str());
  // Checking the chain alone would accept a valid certificate issued for some other host.
  stream.set_verify_callback(ssl::host_name_verification(url.host));
  auto& lowest = beast::get_lowest_layer(stream);
  lowest.expires_after(deadline.next());
  co_await lowest.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(cause(ec));
  lowest.expires_after(deadline.next());
  co_await stream.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail("the secure connection failed: " + ec.message());
  co_return co_await exchange(stream, lowest, url, limits, user_agent, progress, deadline);
}

// Takes its arguments by value, so the coroutine owns them while suspended and can replace url at
// each hop. Errors name the hop that failed, not the URL first asked for.
asio::awaitable<Result<std::string>> fetch_following(UpdateUrl url, FetchLimits limits, std::string user_agent,
                                                     FetchProgress progress) {
  const Deadline deadline(limits);
  for (int hop = 0;; ++hop) {
    auto answer = co_await fetch_once(url, limits, user_agent, progress, deadline);
    if (!answer) co_return fail("Failed to fetch " + shown(url) + ": " + answer.error());
    if (!answer->redirect) co_return std::move(answer->body);
    // With max_redirects at 2, the redirects at hops 0 and 1 are followed and one at hop 2 fails,
    // so at most three requests are made.
    if (hop >= limits.max_redirects)
      co_return fail("Failed to fetch " + shown(url) + ": the server sent it elsewhere");
    auto next = resolve_redirect(url, answer->location);
    if (!next) co_return fail("Failed to fetch " + shown(url) + ": " + next.error());
    url = std::move(*next);
  }
}

}  // namespace

// Blocks until the fetch ends, and the progress callbacks run on the calling thread inside io.run.
// A URL that does not parse fails before any network use.
Result<std::string> https_get(const std::string& url, const FetchLimits& limits, const std::string& user_agent,
                              const FetchProgress& progress) {
  auto parsed = parse_update_url(url);
  if (!parsed) return fail(parsed.error());
  asio::io_context io;
  // Stands unless the completion handler replaces it.
  Result<std::string> outcome = fail("Failed to fetch " + url + ": the request did not finish");
  // The handler may capture locals by reference because io.run returns before they go out of
  // scope.
  asio::co_spawn(io, fetch_following(std::move(*parsed), limits, user_agent, progress),
                 [&outcome, &url](std::exception_ptr error, Result<std::string> result) {
                   if (!error) {
                     outcome = std::move(result);
                     return;
                   }
                   // Rethrowing is how the message is read from an exception_ptr. A standard
                   // exception from a progress callback also arrives here and becomes a failed
                   // result.
                   try {
                     std::rethrow_exception(error);
                   } catch (const std::exception& thrown) {
                     outcome = fail("Failed to fetch " + url + ": " + thrown.what());
                   }
                 });
  io.run();
  return outcome;
}

}  // namespace korvane::updater
