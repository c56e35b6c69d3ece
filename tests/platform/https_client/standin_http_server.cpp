// The stand-in HTTP service on Beast: one serving thread, one coroutine per connection.
#include "platform/https_client/standin_http_server.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/asio.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace korvane::standin {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Header names are case-insensitive, so one spelling lets tests look them up in a map. The cast to
// unsigned char matters because std::tolower is undefined for negative values, which a plain char
// may hold.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Shared by two sides: the serving thread runs the coroutines, and test threads call the public
// methods. The mutex guards the scripts, released paths, held timers, records and counters. The
// port is written before the thread starts and only read afterwards. Timers are waited on and
// cancelled on the serving thread alone.
struct StandinHttpServer::Impl {
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  std::unique_ptr<tcp::acceptor> acceptor = std::make_unique<tcp::acceptor>(*io);
  std::thread thread;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  std::map<std::string, StandinAnswer> scripts;
  std::set<std::string> released;
  std::map<std::string, std::vector<std::shared_ptr<asio::steady_timer>>> held;
  std::vector<RecordedRequest> requests;
  std::size_t open = 0;
  std::size_t most_open = 0;

  // Stopping makes run() return, and the join ensures no coroutine is running any more, so what
  // follows needs no lock. Destroying the io_context then frees the coroutines still suspended,
  // such as a hanging or held request. The thread is not joinable if the constructor failed before
  // starting it.
  ~Impl() {
    io->stop();
    if (thread.joinable()) thread.join();
    // The sockets and timers before the io_context that serves them.
    acceptor.reset();
    held.clear();
    io.reset();
  }

  // Records the request; the script that answers it.
  StandinAnswer take(const http::request<http::string_body>& request, std::string& path) {
    RecordedRequest recorded;
    recorded.method = std::string(request.method_string());
    recorded.target = std::string(request.target());
    for (const auto& field : request) {
      // A field sent twice keeps only its last value.
      recorded.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    }
    recorded.body = request.body();
    // "/decide?v=3" gives "/decide"; with no '?' find returns npos and substr keeps the whole
    // target.
    path = recorded.target.substr(0, recorded.target.find('?'));
    // The record, the count and the script lookup share one lock, so a test that sees a request
    // recorded also finds it counted. The script is returned as a copy: a later script() call does
    // not change an answer under way.
    std::lock_guard lock(mutex);
    requests.push_back(std::move(recorded));
    ++open;
    // A high-water mark: two overlapping requests leave it at 2 after open is back to 0.
    most_open = std::max(most_open, open);
    auto script = scripts.find(path);
    if (script != scripts.end()) return script->second;
    StandinAnswer fallback;
    fallback.body = "{}";
    return fallback;
  }

  void answered() {
    // Must run exactly once for each take(), on every way out of serve() after it: open is
    // unsigned and would wrap below zero.
    std::lock_guard lock(mutex);
    --open;
  }

  // A timer that release() cancels; none when the path is released already.
  std::shared_ptr<asio::steady_timer> hold(const std::string& path) {
    // The check and the registration share one lock. Otherwise release() could come between them,
    // miss the new timer and leave the request waiting.
    std::lock_guard lock(mutex);
    if (released.contains(path)) return nullptr;
    // This expiry is never reached, so only a cancel ends the wait.
    auto timer = std::make_shared<asio::steady_timer>(*io, asio::steady_timer::time_point::max());
    held[path].push_back(timer);
    return timer;
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    beast::error_code ec;
    co_await http::async_read(stream, buffer, request, asio::redirect_error(asio::use_awaitable, ec));
    // Nothing is recorded or counted when no whole request arrives, for instance when the client
    // hangs up or sends a TLS handshake.
    if (ec) co_return;
    std::string path;
    const StandinAnswer script = take(request, path);

    // The delay and the hold add up: a script with both waits out the delay first, then for
    // release().
    if (script.delay.count() > 0) {
      asio::steady_timer timer(*io, script.delay);
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (script.held) {
      // The cancel arrives as an error code that is ignored, and the answer goes on. release()
      // posts its cancel to this same thread, so it cannot run between hold() and the start of the
      // wait, where it would have no effect.
      if (auto timer = hold(path)) co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (script.kind == StandinAnswer::Kind::endless_body) {
      // No length and no chunks: the body runs until the connection closes, which it never does.
      std::string head = "HTTP/1.1 " + std::to_string(script.status) + " Answer\r\n";
      for (const auto& [name, value] : script.headers) head += name + ": " + value + "\r\n";
      head += "Connection: close\r\n\r\n" + script.body;
      co_await asio::async_write(stream.socket(), asio::buffer(head), asio::redirect_error(asio::use_awaitable, ec));
    }
    if (script.kind == StandinAnswer::Kind::hang || script.kind == StandinAnswer::Kind::endless_body) {
      // Until the client gives up and closes its end.
      char scratch[512];
      // Whatever arrives is thrown away; the end of the stream is reported as an error too, and
      // that ends the loop. Until then the request counts as open.
      for (;;) {
        co_await stream.socket().async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
      }
      answered();
      co_return;
    }
    if (script.kind == StandinAnswer::Kind::close) {
      // The overloads taking an error code do not throw if the client has already gone, so
      // answered() is still reached.
      stream.socket().shutdown(tcp::socket::shutdown_both, ec);
      stream.socket().close(ec);
      answered();
      co_return;
    }
    // 11 is how Beast writes HTTP/1.1.
    http::response<http::string_body> response(static_cast<http::status>(script.status), 11);
    // set() replaces a field of the same name, so of a header scripted twice only the last is
    // sent.
    for (const auto& [name, value] : script.headers) response.set(name, value);
    response.body() = script.body;
    response.keep_alive(false);
    // Has to follow the body, since it derives Content-Length from it: "made" gives 4.
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Counted down even if the write failed. A client may have its answer a moment before this
    // runs, so a test may briefly still see the request as open.
    answered();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      // Each connection gets its own coroutine, so a held or hanging one does not keep others from
      // being accepted.
      asio::co_spawn(*io, serve(std::move(socket)), asio::detached);
    }
  }
};

StandinHttpServer::StandinHttpServer() : impl_(std::make_unique<Impl>()) {
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor->open(loopback.protocol());
  impl_->acceptor->bind(loopback);
  // Already listening when the constructor returns, so a client may connect at once; the
  // connection queues until the loop accepts it.
  impl_->acceptor->listen();
  impl_->port = impl_->acceptor->local_endpoint().port();
  // Spawned before the thread starts, because run() returns at once when there is no work; from
  // then on the pending accept keeps it running.
  asio::co_spawn(*impl_->io, impl_->accept_loop(), asio::detached);
  // The raw pointer stays valid because the destructor of Impl joins this thread.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io->run(); });
}

// Defined here, where Impl is complete, as the unique_ptr needs for deleting it.
StandinHttpServer::~StandinHttpServer() = default;

std::string StandinHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void StandinHttpServer::script(const std::string& path, StandinAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  // Forgets an earlier release, so a held script set now holds again. Requests already waiting
  // stay held until the next release().
  impl_->released.erase(path);
  impl_->scripts[path] = std::move(answer);
}

void StandinHttpServer::release(const std::string& path) {
  std::vector<std::shared_ptr<asio::steady_timer>> timers;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->released.insert(path);
    // Takes the waiting timers out under the lock, so a second release() does not cancel them
    // again.
    timers.swap(impl_->held[path]);
  }
  // A timer must not be used from two threads at once, so the cancels are handed to the serving
  // thread, together with shared ownership of the timers.
  asio::post(*impl_->io, [timers = std::move(timers)] {
    for (const auto& timer : timers) timer->cancel();
  });
}

std::vector<RecordedRequest> StandinHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<RecordedRequest> StandinHttpServer::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> found;
  // requests() returns a copy, so moving from its elements leaves the stored records whole.
  for (auto& request : requests()) {
    if (request.target.substr(0, request.target.find('?')) == path) found.push_back(std::move(request));
  }
  return found;
}

std::size_t StandinHttpServer::open_requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

std::size_t StandinHttpServer::most_open_requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->most_open;
}

}  // namespace korvane::standin
