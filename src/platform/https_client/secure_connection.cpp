// Connecting for the bounded HTTP clients, on the caller's io_context.
#include "platform/https_client/secure_connection.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/http/error.hpp>

namespace korvane::https_client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

}  // namespace

// Resolves a host and connects to it, either plainly or with a TLS handshake on top. A failed step
// ends the coroutine with a message, and step_failure puts the time-out and size-limit cases into
// plain words. open fills either plain_ or secure_, and lowest picks whichever is there, so it
// needs open to have created a stream first.
std::string step_failure(const beast::error_code& ec) {
  if (ec == beast::error::timeout) return "the server did not answer in time";
  if (ec == beast::http::error::body_limit) return "the answer is larger than allowed";
  return ec.message();
}

asio::awaitable<Result<void>> SecureConnection::open(const Url& url, const RequestDeadline& deadline,
                                                     RequestDeadline::Clock::duration connect_limit) {
  beast::error_code ec;
  tcp::resolver resolver(executor_);
  auto endpoints = co_await resolver.async_resolve(url.host, std::to_string(url.port),
                                                   asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(step_failure(ec));

  if (!url.tls) {
    plain_.emplace(executor_);
    plain_->expires_after(deadline.next(connect_limit));
    co_await plain_->async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(step_failure(ec));
    // Plain http only ever reaches this machine.
    if (!plain_->socket().remote_endpoint(ec).address().is_loopback()) co_return fail("not a loopback address");
    co_return Result<void>{};
  }

  // The context must exist before the stream built from it, and its options are set first because
  // the stream takes them over when it is created.
  context_.emplace(ssl::context::tls_client);
  context_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  context_->set_default_verify_paths(ec);
  if (ec) co_return fail("the system's certificate store could not be read: " + ec.message());
  context_->set_verify_mode(ssl::verify_peer);
  secure_.emplace(executor_, *context_);
  boost::system::error_code not_an_address;
  (void)asio::ip::make_address(url.host, not_an_address);
  // Server name indication carries host names only, so it is left out for a literal IP address. It
  // must be set before the handshake that sends it.
  if (not_an_address) SSL_set_tlsext_host_name(secure_->native_handle(), url.host.c_str());
  // verify_peer alone would accept a valid chain issued for another host; this callback ties the
  // certificate to url.host.
  secure_->set_verify_callback(ssl::host_name_verification(url.host));
  auto& tcp_layer = lowest();
  tcp_layer.expires_after(deadline.next(connect_limit));
  co_await tcp_layer.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(step_failure(ec));
  // The handshake gets a fresh limit, cut to what is left of the whole: with a 10 second step and
  // 4 seconds left it gets 4.
  tcp_layer.expires_after(deadline.next(connect_limit));
  co_await secure_->async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail("the secure connection failed: " + ec.message());
  co_return Result<void>{};
}

beast::tcp_stream& SecureConnection::lowest() { return secure_ ? beast::get_lowest_layer(*secure_) : *plain_; }

}  // namespace korvane::https_client
