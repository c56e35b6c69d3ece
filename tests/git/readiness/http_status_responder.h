// A web server on 127.0.0.1 that answers every request with one fixed status,
// as a git host does that turns the builder away.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "platform/updater/loopback_listener.h"

namespace korvane::readiness::testing {

class HttpStatusResponder {
 public:
  // `status` as in a status line: "401 Unauthorized".
  explicit HttpStatusResponder(std::string status)
      : response_("HTTP/1.1 " + status +
                  "\r\nWWW-Authenticate: Basic realm=\"korvane\"\r\nContent-Type: text/plain\r\n"
                  "Content-Length: 0\r\nConnection: close\r\n\r\n") {
    listener_.start([this] { accept_next(); });
  }
  ~HttpStatusResponder() { listener_.stop(); }
  HttpStatusResponder(const HttpStatusResponder&) = delete;
  HttpStatusResponder& operator=(const HttpStatusResponder&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(listener_.port) + path; }

 private:
  using Socket = boost::asio::ip::tcp::socket;

  void accept_next() {
    auto socket = std::make_shared<Socket>(listener_.io);
    listener_.acceptor.async_accept(*socket, [this, socket](const boost::system::error_code& error) {
      if (error) return;
      answer(socket);
      accept_next();
    });
  }

  void answer(const std::shared_ptr<Socket>& socket) {
    auto request = std::make_shared<std::string>();
    boost::asio::async_read_until(*socket, boost::asio::dynamic_buffer(*request), "\r\n\r\n",
                                  [this, socket, request](const boost::system::error_code& error, std::size_t) {
                                    if (error) return;
                                    boost::asio::async_write(*socket, boost::asio::buffer(response_),
                                                             [socket](const boost::system::error_code&, std::size_t) {
                                                               boost::system::error_code ignored;
                                                               socket->shutdown(Socket::shutdown_both, ignored);
                                                             });
                                  });
  }

  const std::string response_;
  updater::testing::LoopbackListener listener_;
};

}  // namespace korvane::readiness::testing
