// One connection of the bounded HTTP clients: TCP to the address's host, then
// TLS with the system's certificate store, host-name checks and SNI, or, for a
// loopback address only, plain TCP. Beast inside: included only by the clients'
// own .cpp files.
#pragma once

#include <optional>
#include <string>

#include "base/asio.h"
#include "base/result.h"
#include "platform/https_client/https_url.h"
#include "platform/https_client/request_deadline.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace korvane::https_client {

// The cause of a failed step in the clients' words.
std::string step_failure(const boost::beast::error_code& ec);

class SecureConnection {
 public:
  explicit SecureConnection(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  // Resolves, connects and, for https, shakes hands, each of the last two
  // within `connect_limit` and the deadline. Fails with the cause alone.
  boost::asio::awaitable<Result<void>> open(const Url& url, const RequestDeadline& deadline,
                                            RequestDeadline::Clock::duration connect_limit);

  // The TCP stream under everything, whose expiry bounds every read and write.
  boost::beast::tcp_stream& lowest();

  // The stream to talk over once open: the TLS one for https, else the plain one.
  boost::beast::ssl_stream<boost::beast::tcp_stream>* secure_stream() { return secure_ ? &*secure_ : nullptr; }
  boost::beast::tcp_stream* plain_stream() { return plain_ ? &*plain_ : nullptr; }

 private:
  boost::asio::any_io_executor executor_;
  std::optional<boost::asio::ssl::context> context_;
  std::optional<boost::beast::tcp_stream> plain_;
  std::optional<boost::beast::ssl_stream<boost::beast::tcp_stream>> secure_;
};

}  // namespace korvane::https_client
