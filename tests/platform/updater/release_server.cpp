// The test release server on Beast: one thread, one connection at a time.
#include "release_server.h"

#include "loopback_listener.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace korvane::updater::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

}  // namespace

// Answers HTTP requests on the listener's thread while the test fills routes and reads the request
// list from its own, so the mutex guards what both sides touch. Each accepted connection gets one
// read and at most one answer, and accept queues itself again as soon as the read is started. The
// listener is declared first and so destroyed last, after the stalled streams that depend on its
// io context. The server's destructor joins the thread before any of this goes away.
struct ReleaseServer::Impl {
  LoopbackListener listener;
  asio::io_context& io = listener.io;
  tcp::acceptor& acceptor = listener.acceptor;
  mutable std::mutex mutex;
  std::map<std::string, Route> routes;
  std::vector<std::string> requested;
  std::vector<std::shared_ptr<beast::tcp_stream>> stalled;  // kept open until the server stops

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      // Returning without a new accept ends the accept loop.
      if (ec) return;
      auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
      auto buffer = std::make_shared<beast::flat_buffer>();
      auto request = std::make_shared<http::request<http::string_body>>();
      // The handler's shared pointers keep stream, buffer and request alive until the read
      // completes.
      http::async_read(*stream, *buffer, *request, [this, stream, buffer, request](beast::error_code ec, std::size_t) {
        if (!ec) answer(stream, *request);
      });
      accept();
    });
  }

  void answer(const std::shared_ptr<beast::tcp_stream>& stream, const http::request<http::string_body>& request) {
    const std::string path(request.target());
    Route route{404, "not found", {}, false};
    {
      std::lock_guard held(mutex);
      // Recorded before the lookup, so paths answered with 404 and stalled ones are listed too.
      requested.push_back(path);
      // The route is copied, so the response is built without the lock and a later serve cannot
      // change it halfway.
      if (auto found = routes.find(path); found != routes.end()) route = found->second;
      if (route.stall) {
        // Without this reference the stream would be destroyed after the handler, and the client
        // would see a closed connection instead of silence.
        stalled.push_back(stream);
        return;
      }
    }
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(route.status), 11);
    response->set(http::field::content_type, "application/octet-stream");
    if (!route.location.empty()) response->set(http::field::location, route.location);
    response->body() = route.body;
    response->keep_alive(false);
    // Sets Content-Length from the body, so it must come after the body is assigned.
    response->prepare_payload();
    http::async_write(*stream, *response, [stream, response](beast::error_code, std::size_t) {
      beast::error_code ignored;
      stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
  }
};

ReleaseServer::ReleaseServer() : impl_(std::make_unique<Impl>()) {
  // The first accept is queued before the thread starts; with no work pending, io.run would return
  // at once.
  impl_->listener.start([this] { impl_->accept(); });
}

ReleaseServer::~ReleaseServer() { impl_->listener.stop(); }

void ReleaseServer::serve(const std::string& path, Route route) {
  std::lock_guard held(impl_->mutex);
  // A second call for the same path replaces the earlier answer, even while the server runs.
  impl_->routes[path] = std::move(route);
}

std::string ReleaseServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->listener.port) + path;
}

std::vector<std::string> ReleaseServer::requested() const {
  std::lock_guard held(impl_->mutex);
  return impl_->requested;
}

}  // namespace korvane::updater::testing
