// The updater's GET on Beast and OpenSSL, run on an io_context of its own on
// the calling thread, so a stalled server can never hold the caller past the limits.
#include "platform/updater/https_fetch.h"

#include <cstdint>
#include <optional>

#include "platform/https_client/secure_connection.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace korvane::updater {

// Outside the anonymous namespace: g++ 12 warns about coroutine frames whose
// result type has internal linkage.
struct FetchAnswer {
  // True means location is filled and body is empty; false means body holds the whole final
  // answer. fetch_following branches on this flag alone.
  bool redirect = false;
  std::string location;
  std::string body;
};

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using https_client::host_header;
using https_client::RequestDeadline;
using https_client::shown_url;
using https_client::step_failure;

// Other 3xx codes are not followed: a 304 or a 300 falls through to the status check in exchange
// and fails the fetch.
bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Sends one GET and reads one answer over a stream that is already open. It is a template because
// the stream may be TLS or plain TCP, while lowest is the TCP layer that carries the timer in both
// cases. A Beast timer covers only the operations started after it was set, so expires_after is
// renewed before every write and read.
template <class Stream>
asio::awaitable<Result<FetchAnswer>> exchange(Stream& stream, beast::tcp_stream& lowest, const UpdateUrl& url,
                                              const FetchLimits& limits, const std::string& user_agent,
                                              const FetchProgress& progress, const RequestDeadline& deadline) {
  // Beast writes HTTP/1.1 as version 11.
  http::request<http::empty_body> request(http::verb::get, url.target, 11);
  request.set(http::field::host, host_header(url));
  request.set(http::field::user_agent, user_agent);
  request.set(http::field::accept, "*/*");
  request.set(http::field::connection, "close");
  beast::error_code ec;
  lowest.expires_after(deadline.next(limits.step_timeout));
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(step_failure(ec));

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Set before the header is read, because it also bounds chunked answers and those without a
  // length, which the declared-length check below cannot catch.
  parser.body_limit(limits.max_body);
  lowest.expires_after(deadline.next(limits.step_timeout));
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(step_failure(ec));
  const unsigned status = parser.get().result_int();
  // A redirect returns before any progress call and without reading its body, so callers see
  // progress for the final answer alone.
  if (is_redirect(status)) {
    FetchAnswer answer;
    answer.redirect = true;
    answer.location = std::string(parser.get()[http::field::location]);
    co_return answer;
  }
  if (status < 200 || status > 299) co_return fail("the server answered " + std::to_string(status));
  // Stays empty for a chunked answer or one that ends with the connection; started is then told
  // that the length is unknown.
  std::optional<std::uint64_t> declared;
  if (auto length = parser.content_length()) declared = *length;
  if (declared && *declared > limits.max_body) co_return fail("the answer is larger than allowed");
  if (progress.started) progress.started(declared);

  std::size_t seen = 0;
  while (!parser.is_done()) {
    // A server that trickles bytes could finish every read within its step limit, so the overall
    // limit is tested between reads too.
    if (deadline.passed()) co_return fail("the download took too long");
    lowest.expires_after(deadline.next(limits.step_timeout));
    co_await http::async_read_some(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(step_failure(ec));
    // Measures the decoded body, not the bytes on the wire, so chunk framing is not counted. If
    // the body grows from 4096 to 10000 bytes, received is told 5904; a read that adds nothing to
    // the body is not reported.
    const std::size_t now = parser.get().body().size();
    if (now > seen && progress.received) progress.received(now - seen);
    seen = now;
  }
  FetchAnswer answer;
  answer.body = std::move(parser.get().body());
  co_return answer;
}

// Every hop gets its own connection, matching the "close" header that exchange sends. The
// connection lives in this coroutine's frame, and awaiting exchange here keeps it alive while
// exchange uses references to its streams.
asio::awaitable<Result<FetchAnswer>> fetch_once(const UpdateUrl& url, const FetchLimits& limits,
                                                const std::string& user_agent, const FetchProgress& progress,
                                                const RequestDeadline& deadline) {
  https_client::SecureConnection connection(co_await asio::this_coro::executor);
  auto opened = co_await connection.open(url, deadline, limits.step_timeout);
  if (!opened) co_return fail(opened.error());
  if (auto* secure = connection.secure_stream())
    co_return co_await exchange(*secure, connection.lowest(), url, limits, user_agent, progress, deadline);
  co_return co_await exchange(*connection.plain_stream(), connection.lowest(), url, limits, user_agent, progress,
                              deadline);
}

// Takes its arguments by value so the frame owns them: url is replaced at each hop, and the
// coroutines awaited below hold references into this frame.
asio::awaitable<Result<std::string>> fetch_following(UpdateUrl url, FetchLimits limits, std::string user_agent,
                                                     FetchProgress progress) {
  // Created once, outside the loop, so that redirects share one time budget instead of each
  // starting a new one.
  const RequestDeadline deadline(limits.total_timeout);
  for (int hop = 0;; ++hop) {
    auto answer = co_await fetch_once(url, limits, user_agent, progress, deadline);
    if (!answer) co_return fail("Failed to fetch " + shown_url(url) + ": " + answer.error());
    if (!answer->redirect) co_return std::move(answer->body);
    // With max_redirects 2, the redirects at hops 0 and 1 are followed and one at hop 2 fails, so
    // at most three requests go out. With 0 the first redirect is already an error.
    if (hop >= limits.max_redirects)
      co_return fail("Failed to fetch " + shown_url(url) + ": the server sent it elsewhere");
    // Resolved against the address that just answered, which must still be in url at this point;
    // an error also names that hop, not the address first asked for.
    auto next = resolve_redirect(url, answer->location);
    if (!next) co_return fail("Failed to fetch " + shown_url(url) + ": " + next.error());
    url = std::move(*next);
  }
}

}  // namespace

Result<std::string> https_get(const std::string& url, const FetchLimits& limits, const std::string& user_agent,
                              const FetchProgress& progress) {
  auto parsed = parse_update_url(url);
  if (!parsed) return fail(parsed.error());
  asio::io_context io;
  // Stands as the result unless the completion handler below replaces it.
  Result<std::string> outcome = fail("Failed to fetch " + url + ": the request did not finish");
  // The handler may capture locals by reference because it runs inside io.run(), before this
  // function returns. It also turns a standard exception from the coroutine into an ordinary
  // failure.
  asio::co_spawn(io, fetch_following(std::move(*parsed), limits, user_agent, progress),
                 [&outcome, &url](std::exception_ptr error, Result<std::string> result) {
                   if (!error) {
                     outcome = std::move(result);
                     return;
                   }
                   try {
                     std::rethrow_exception(error);
                   } catch (const std::exception& thrown) {
                     outcome = fail("Failed to fetch " + url + ": " + thrown.what());
                   }
                 });
  // Nothing is sent until here: co_spawn only queues the coroutine, and run() blocks the calling
  // thread until no work is left.
  io.run();
  return outcome;
}

}  // namespace korvane::updater
