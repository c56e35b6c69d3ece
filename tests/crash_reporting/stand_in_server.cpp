// The stand-in service: a blocking accept loop on its own thread and one
// thread per connection, each reading requests with Boost.Beast.
#include "stand_in_server.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace korvane::crash_reporting::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The threads use this object through plain pointers, so it must outlive them; the server's
// destructor joins them all before letting go. `mutex` guards the members declared below it.
// `port` is written once before the accept thread starts and is therefore read without the lock.
struct StandInServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread accept_thread;

  mutable std::mutex mutex;
  std::condition_variable released_or_stopped;
  bool stopping = false;
  // A counter instead of a flag: release() frees the requests hanging at that moment, and later
  // ones hang again without anything being reset.
  std::uint64_t release_generation = 0;
  std::map<std::string, ScriptedAnswer> script;
  std::vector<RecordedRequest> requests;
  // Kept so that the destructor can shut down connections whose threads are blocked in a read.
  std::vector<std::shared_ptr<tcp::socket>> sockets;
  std::vector<std::thread> connection_threads;

  // With "/api/" and "/api/45" scripted, the target "/api/4509/" matches both, and the second wins
  // with 7 characters against 5. Returns a copy, so the script may change while the answer is
  // being sent. It takes the mutex, so the caller must not hold it.
  ScriptedAnswer answer_for(const std::string& target) const {
    std::lock_guard lock(mutex);
    const ScriptedAnswer* best = nullptr;
    std::size_t best_length = 0;
    for (const auto& [prefix, answer] : script) {
      if (target.starts_with(prefix) && (best == nullptr || prefix.size() >= best_length)) {
        best = &answer;
        best_length = prefix.size();
      }
    }
    return best ? *best : ScriptedAnswer{};
  }

  // Handles one connection until the client closes it, a read or write fails, keep-alive ends or
  // an answer hangs. The buffer lives outside the loop because a read may already have taken in
  // bytes of the next request.
  void serve(const std::shared_ptr<tcp::socket>& socket) {
    beast::flat_buffer buffer;
    while (true) {
      http::request<http::string_body> request;
      beast::error_code error;
      http::read(*socket, buffer, request, error);
      if (error) return;
      RecordedRequest recorded{std::string(request.method_string()), std::string(request.target()), {},
                               request.body()};
      for (const auto& field : request) {
        std::string name(field.name_string());
        // The `unsigned char` parameter matters: std::tolower is undefined for negative char
        // values.
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        recorded.headers[name] = std::string(field.value());
      }
      const ScriptedAnswer answer = answer_for(recorded.target);
      std::uint64_t generation = 0;
      {
        // Recording and reading the generation share one lock. A test that sees the request in
        // requests() and then calls release() moves the counter from, say, 0 to 1, so the wait
        // below ends even if it had not yet begun.
        std::lock_guard lock(mutex);
        requests.push_back(std::move(recorded));
        generation = release_generation;
      }
      if (answer.hang) {
        std::unique_lock lock(mutex);
        released_or_stopped.wait(lock, [&] { return stopping || release_generation != generation; });
        return;
      }
      http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
      for (const auto& [name, value] : answer.headers) response.set(name, value);
      response.body() = answer.body;
      // Sets the length header from the body, so it has to follow the body assignment.
      response.prepare_payload();
      response.keep_alive(request.keep_alive());
      http::write(*socket, response, error);
      if (error || !request.keep_alive()) return;
    }
  }

  void accept_loop() {
    while (true) {
      auto socket = std::make_shared<tcp::socket>(io);
      beast::error_code error;
      acceptor.accept(*socket, error);
      // Checking `stopping` and registering the socket happen under one lock: either the
      // destructor finds the socket in the list, or this loop sees the stop and drops it.
      std::lock_guard lock(mutex);
      if (stopping) return;
      if (error) continue;
      sockets.push_back(socket);
      connection_threads.emplace_back([this, socket] {
        serve(socket);
        beast::error_code ignored;
        socket->shutdown(tcp::socket::shutdown_both, ignored);
      });
    }
  }
};

// Port 0 lets the system pick a free port, which is read back after binding. The thread starts
// last, once the acceptor is listening.
StandInServer::StandInServer() : impl_(std::make_shared<Impl>()) {
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(loopback.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(loopback);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

StandInServer::~StandInServer() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->released_or_stopped.notify_all();
    for (const auto& socket : impl_->sockets) {
      beast::error_code ignored;
      socket->shutdown(tcp::socket::shutdown_both, ignored);
    }
  }
  // Wakes the blocking accept with a connection of its own.
  {
    beast::error_code ignored;
    tcp::socket poke(impl_->io);
    poke.connect(tcp::endpoint(asio::ip::address_v4::loopback(), impl_->port), ignored);
  }
  // Only the accept thread adds connection threads, so after this join the list is final.
  impl_->accept_thread.join();
  {
    std::lock_guard lock(impl_->mutex);
    threads.swap(impl_->connection_threads);
  }
  // Joined without the mutex, because serve() takes it and a thread still finishing would
  // otherwise deadlock.
  for (std::thread& thread : threads) thread.join();
}

std::uint16_t StandInServer::port() const { return impl_->port; }

std::string StandInServer::dsn() const {
  return std::string("http://") + kPublicKey + "@127.0.0.1:" + std::to_string(impl_->port) + "/" + kProjectId;
}

// Scripting the same prefix again replaces the earlier answer, and it applies from the next lookup
// on.
void StandInServer::answer(std::string prefix, ScriptedAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->script[std::move(prefix)] = std::move(answer);
}

void StandInServer::release() {
  std::lock_guard lock(impl_->mutex);
  ++impl_->release_generation;
  impl_->released_or_stopped.notify_all();
}

std::vector<RecordedRequest> StandInServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace korvane::crash_reporting::testing
