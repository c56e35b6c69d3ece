// The listening socket on 127.0.0.1 and the serving thread that the updater's
// test servers share.
#pragma once

#include <cstdint>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace korvane::updater::testing {

struct LoopbackListener {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io};
  std::thread thread;
  std::uint16_t port = 0;

  // Listens on an ephemeral port, lets `accept` queue the first accept, then serves.
  template <class Accept>
  void start(Accept accept) {
    const boost::asio::ip::tcp::endpoint loopback(boost::asio::ip::address_v4::loopback(), 0);
    acceptor.open(loopback.protocol());
    acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor.bind(loopback);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    accept();
    thread = std::thread([this] { io.run(); });
  }

  // Before anything the handlers use goes away.
  void stop() {
    io.stop();
    if (thread.joinable()) thread.join();
  }
};

}  // namespace korvane::updater::testing
