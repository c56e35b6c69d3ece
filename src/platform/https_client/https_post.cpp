// The bounded POST on Beast and OpenSSL, run on an io_context of its own on the
// calling thread, so a stalled server can never hold the caller past the limits.
#include "platform/https_client/https_post.h"

#include <cstdint>
#include <exception>
#include <limits>

#include "base/ascii_case.h"
#include "platform/https_client/secure_connection.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace korvane::https_client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// A line break in a header would start a header (or a request) of its own.
bool splits_the_header(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The status and headers, and the body only when it was read to its end.
PostAnswer answer_of(http::response<http::string_body>& response, bool with_body) {
  PostAnswer answer;
  answer.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    std::string name = ascii_lower(std::string_view(field.name_string().data(), field.name_string().size()));
    std::string value(field.value());
    auto [entry, inserted] = answer.headers.try_emplace(std::move(name), value);
    if (!inserted) entry->second += ", " + value;
  }
  if (with_body) answer.body = std::move(response.body());
  return answer;
}

template <class Stream>
asio::awaitable<Result<PostAnswer>> exchange(Stream& stream, beast::tcp_stream& lowest, const Url& url,
                                             const Headers& headers, const std::string& body, const PostLimits& limits,
                                             const RequestDeadline& deadline) {
  http::request<http::string_body> request(http::verb::post, url.target, 11);
  request.set(http::field::host, host_header(url));
  for (const auto& [name, value] : headers) request.set(name, value);
  request.set(http::field::connection, "close");
  request.body() = body;
  request.prepare_payload();

  beast::error_code ec;
  // One expiry for the rest of the request: sending and the whole answer.
  lowest.expires_after(deadline.remaining());
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(step_failure(ec));

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // The parser holds a declared length against its limit as soon as the header
  // is in; a body that is never read is no reason to refuse.
  parser.body_limit(limits.headers_only ? std::numeric_limits<std::uint64_t>::max() : limits.max_body);
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(step_failure(ec));
  if (limits.headers_only) co_return answer_of(parser.get(), false);
  // The parser's own limit is not relied on alone: the declared length and the
  // bytes read so far are held against the cap as well.
  if (auto declared = parser.content_length(); declared && *declared > limits.max_body)
    co_return fail("the answer is larger than allowed");
  while (!parser.is_done()) {
    co_await http::async_read_some(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(step_failure(ec));
    if (parser.get().body().size() > limits.max_body) co_return fail("the answer is larger than allowed");
  }

  co_return answer_of(parser.get(), true);
}

asio::awaitable<Result<PostAnswer>> post_once(Url url, Headers headers, std::string body, PostLimits limits) {
  const RequestDeadline deadline(limits.total_timeout);
  SecureConnection connection(co_await asio::this_coro::executor);
  auto opened = co_await connection.open(url, deadline, limits.connect_timeout);
  if (!opened) co_return fail(opened.error());
  if (auto* secure = connection.secure_stream())
    co_return co_await exchange(*secure, connection.lowest(), url, headers, body, limits, deadline);
  co_return co_await exchange(*connection.plain_stream(), connection.lowest(), url, headers, body, limits, deadline);
}

}  // namespace

Result<PostAnswer> https_post(const std::string& url, const Headers& headers, const std::string& body,
                              const PostLimits& limits) {
  const std::string failed = "Failed to post to " + url + ": ";
  auto parsed = parse_url(url);
  if (!parsed) {
    return fail(failed + (parsed.error() == UrlFault::needs_https
                              ? "the address must use https (plain http only to a loopback address)"
                              : "not a valid address"));
  }
  for (const auto& [name, value] : headers) {
    if (name.empty() || splits_the_header(name) || splits_the_header(value))
      return fail(failed + "a header holds a line break");
  }
  asio::io_context io;
  Result<PostAnswer> outcome = fail(failed + "the request did not finish");
  asio::co_spawn(io, post_once(std::move(*parsed), headers, body, limits),
                 [&outcome, &failed](std::exception_ptr error, Result<PostAnswer> result) {
                   if (error) {
                     try {
                       std::rethrow_exception(error);
                     } catch (const std::exception& thrown) {
                       outcome = fail(failed + thrown.what());
                     }
                     return;
                   }
                   if (!result) {
                     outcome = fail(failed + result.error());
                     return;
                   }
                   outcome = std::move(result);
                 });
  io.run();
  return outcome;
}

}  // namespace korvane::https_client
