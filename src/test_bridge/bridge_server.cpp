// A thread per connection: the server only ever has the few connections of
// one test browser, and a long-lived event stream may then simply block its own.
// The header checks, the token rules and the event form are the MCP server's.
#include "test_bridge/bridge_server.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "platform/app_context/embedded_assets.h"
#include "base/token_compare.h"
#include "test_bridge/asset_folder.h"
#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"
#include "agents/tokens/bearer_token.h"
#include "mcp/http/form_query.h"
#include "mcp/http/request_checks.h"
#include "mcp/streams/sse_events.h"
#include "platform/gtk/bridge_protocol.h"

namespace korvane::test_bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// An HTTP server on the loopback address that lets a browser page call the program's commands,
// receive its events and load its front end. One thread accepts connections and gives each to a
// thread that reads requests in turn. Each request passes the host and origin checks, then goes
// either to the event stream, which keeps the connection until it ends, or to answer, which serves
// assets or the token-protected endpoints. Stopping closes the event streams, wakes the accepting
// thread and joins it.
constexpr auto kKeepAlive = std::chrono::seconds(5);
// 16 MiB, or 16777216 bytes; a larger body makes the read fail, which ends the connection without
// a reply.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

// The view points into the request, so it must not outlive it.
std::optional<std::string_view> header(const Request& request, http::field field) {
  auto found = request.find(field);
  if (found == request.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

beast::string_view beast_text(std::string_view text) { return {text.data(), text.size()}; }

Response plain(const Request& request, http::status status, std::string_view body = {}) {
  Response response{status, request.version()};
  if (!body.empty()) response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body().assign(body.data(), body.size());
  return response;
}

Response json_response(const Request& request, std::string body) {
  Response response{http::status::ok, request.version()};
  response.set(http::field::content_type, "application/json");
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(body);
  return response;
}

}  // namespace

struct BridgeServer::Impl {
  BridgeRoutes routes;
  asio::io_context io;
  // Built from io, so it has to be declared after it.
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread accepting;
  std::atomic<bool> stopped{false};

  bool token_in_header(const Request& request) const {
    auto presented = agent_tokens::presented_bearer_token(header(request, http::field::authorization));
    return presented && tokens_equal(*presented, routes.token);
  }

  // The event stream takes its token from the query because a browser's EventSource cannot set an
  // Authorization header. A missing or empty value is refused.
  bool token_in_query(std::string_view query) const {
    auto value = mcp::single_parameter(mcp::decode_form_query(query), "token");
    return value && *value && tokens_equal(**value, routes.token);
  }

  void serve(tcp::socket socket) {
    // Lives across requests because a read may take in bytes of the next one; a new buffer per
    // request would lose them.
    beast::flat_buffer buffer;
    for (;;) {
      // A parser handles a single message, so each round needs a fresh one.
      http::request_parser<http::string_body> parser;
      parser.body_limit(kBodyLimit);
      beast::error_code ec;
      http::read(socket, buffer, parser, ec);
      if (ec) return;
      Request request = parser.release();
      if (!mcp::is_allowed_host(header(request, http::field::host), port) ||
          !mcp::is_allowed_origin(header(request, http::field::origin), port)) {
        // With keep_alive false, send returns false even after a good write, so a refused host or
        // origin always ends the connection.
        if (!send(socket, plain(request, http::status::forbidden), false)) return;
        continue;
      }
      std::string_view target(request.target().data(), request.target().size());
      auto question = target.find('?');
      std::string_view path = target.substr(0, question);
      std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
      if (path == "/__ipc/events") {
        if (request.method() != http::verb::get) {
          if (!send(socket, not_allowed(request, "GET"), request.keep_alive())) return;
          continue;
        }
        if (!token_in_query(query)) {
          if (!send(socket, plain(request, http::status::unauthorized), request.keep_alive())) return;
          continue;
        }
        // The stream takes over this connection; no further request is read from it.
        return stream_events(socket, request);
      }
      if (!send(socket, answer(request, path), request.keep_alive())) return;
    }
  }

  static Response not_allowed(const Request& request, std::string_view allow) {
    Response response = plain(request, http::status::method_not_allowed);
    response.set(http::field::allow, beast_text(allow));
    return response;
  }

  // Paths that start with "/__" belong to the bridge and the rest are assets. For the bridge's own
  // paths the order of checks decides the status: an unknown path gives 404, a wrong method 405, a
  // bad token 401, and only then does the body matter.
  Response answer(const Request& request, std::string_view path) {
    const bool ours = path.starts_with("/__");
    if (!ours) {
      if (request.method() != http::verb::get && request.method() != http::verb::head)
        return not_allowed(request, "GET");
      // An empty asset_folder selects the embedded files.
      auto asset =
          routes.asset_folder.empty()
              ? app_context::answer_app_request(path, routes.content_security_policy, routes.page_reporting)
              : answer_from_folder(routes.asset_folder, path, routes.content_security_policy, routes.page_reporting);
      if (!asset) return plain(request, http::status::not_found);
      Response response{http::status::ok, request.version()};
      response.set(http::field::content_type, asset->mime_type);
      response.set(http::field::cache_control, "no-store");
      if (!asset->content_security_policy.empty())
        response.set("Content-Security-Policy", asset->content_security_policy);
      if (request.method() != http::verb::head) response.body() = std::move(asset->bytes);
      return response;
    }
    const bool posted = path == "/__ipc/invoke" || path == "/__test/dialog-answer";
    if (!posted && path != "/__test/records") return plain(request, http::status::not_found);
    if (posted && request.method() != http::verb::post) return not_allowed(request, "POST");
    if (!posted && request.method() != http::verb::get) return not_allowed(request, "GET");
    if (!token_in_header(request)) return plain(request, http::status::unauthorized);
    // Answered before the content type check, since this GET carries no JSON body.
    if (path == "/__test/records") return json_response(request, codec::to_compact_json(routes.records()));
    if (!mcp::is_json_content_type(header(request, http::field::content_type)))
      return plain(request, http::status::unsupported_media_type, mcp::kContentTypeRefusal);
    auto body = codec::parse_json(request.body());
    if (!body || !body->is_object()) return plain(request, http::status::bad_request, "the body is not a JSON object");
    if (path == "/__test/dialog-answer") {
      // A body without "answer" sets the answer to null.
      routes.set_dialog_answer(body->contains("answer") ? (*body)["answer"] : nlohmann::json(nullptr));
      return json_response(request, "null");
    }
    return invoke(request, *body);
  }

  // Turns the callback style of routes.invoke into a plain return value by blocking this
  // connection's thread until the command settles. Other connections go on meanwhile, as they have
  // their own threads.
  Response invoke(const Request& request, const nlohmann::json& body) {
    auto command = body.find("cmd");
    if (command == body.end() || !command->is_string()) return plain(request, http::status::bad_request, "no cmd");
    nlohmann::json id = body.contains("id") ? body["id"] : nlohmann::json(nullptr);
    nlohmann::json args = nlohmann::json::object();
    if (auto given = body.find("args"); given != body.end() && !given->is_null()) {
      // The arguments may arrive as an object or as a string holding JSON: the string "{\"a\":1}"
      // is parsed into the object with a set to 1.
      if (given->is_string()) {
        auto inner = codec::parse_json(given->get<std::string>());
        if (inner) args = std::move(*inner);
      } else {
        args = *given;
      }
      if (!args.is_object()) return plain(request, http::status::bad_request, "args is not an object");
    }
    // Shared, so the promise lives as long as the callback does and the lambda stays copyable,
    // which a promise held by value would prevent. The callback must run exactly once: a second
    // set_value throws, and dropping it without a call makes get() throw.
    auto settled = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto answered = settled->get_future();
    routes.invoke(command->get<std::string>(), args, [settled](bool ok, std::string json) {
      settled->set_value({ok, std::move(json)});
    });
    auto [ok, value] = answered.get();
    return json_response(request, platform::bridge::reply_item(id, ok, value));
  }

  // Returns true only when the connection can carry another request, so callers leave their loop
  // on false. The keep-alive choice is set before the payload is prepared and written.
  bool send(tcp::socket& socket, Response response, bool keep_alive) {
    response.keep_alive(keep_alive);
    response.prepare_payload();
    beast::error_code ec;
    http::write(socket, response, ec);
    return !ec && keep_alive;
  }

  void stream_events(tcp::socket& socket, const Request& request) {
    // Subscribes before the header goes out, so the subscription already exists when the page sees
    // the stream open.
    auto stream = routes.events->subscribe();
    http::response<http::empty_body> response{http::status::ok, request.version()};
    response.set(http::field::content_type, "text/event-stream");
    response.set(http::field::cache_control, "no-store");
    // The length is unknown in advance, so the header is written alone and each event follows as a
    // chunk of its own.
    response.chunked(true);
    http::response_serializer<http::empty_body> serializer{response};
    beast::error_code ec;
    http::write_header(socket, serializer, ec);
    // A first comment, so the page's EventSource opens at once.
    std::string text(mcp::kKeepAliveComment);
    while (!ec) {
      asio::write(socket, http::make_chunk(asio::buffer(text)), ec);
      if (ec) break;
      auto item = stream->next(kKeepAlive);
      // No item means either the wait ran out or the stream was closed. Only the second ends the
      // loop; the first sends a comment, and that write is also how an idle stream notices that
      // the browser has gone.
      if (!item && stream->closed()) break;
      text = item ? mcp::sse_event("message", *item) : std::string(mcp::kKeepAliveComment);
    }
    // Reached after a write error as well as after a close, so the subscription does not outlive
    // the connection.
    routes.events->unsubscribe(stream);
    socket.shutdown(tcp::socket::shutdown_both, ec);
  }
};

// Binds before the thread starts, so bind and listen failures reach the caller as errors and the
// port is known on return.
Result<std::shared_ptr<BridgeServer>> BridgeServer::start(BridgeRoutes routes) {
  auto impl = std::make_shared<Impl>();
  impl->routes = std::move(routes);
  // Port 0 lets the system pick a free port, which is read back below; the host and origin checks
  // need that number.
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  boost::system::error_code ec;
  impl->acceptor.open(loopback.protocol(), ec);
  if (!ec) impl->acceptor.bind(loopback, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("Failed to bind the test bridge: " + ec.message());
  impl->port = impl->acceptor.local_endpoint(ec).port();
  if (ec) return fail("Failed to get local addr: " + ec.message());
  // The thread holds no owning reference, so it does not keep the Impl alive by itself. The raw
  // pointer stays valid because stop() joins this thread before the server lets go of the Impl.
  impl->accepting = std::thread([raw = impl.get(), weak = std::weak_ptr<Impl>(impl)] {
    for (;;) {
      boost::system::error_code accept_error;
      tcp::socket socket(raw->io);
      raw->acceptor.accept(socket, accept_error);
      // Tested before the error, so both a cancelled accept and the connection made by stop() end
      // the loop.
      if (raw->stopped.load()) return;
      if (accept_error) continue;
      socket.set_option(tcp::no_delay(true), accept_error);
      auto self = weak.lock();
      if (!self) return;
      // The detached thread owns a reference, so the Impl and its routes last until its connection
      // ends, even after the server object is gone.
      std::thread([self, socket = std::move(socket)]() mutable { self->serve(std::move(socket)); }).detach();
    }
  });
  return std::shared_ptr<BridgeServer>(new BridgeServer(std::move(impl)));
}

BridgeServer::~BridgeServer() { stop(); }

std::uint16_t BridgeServer::port() const { return impl_->port; }

// The flag is set first, so the accepting thread sees it as soon as it wakes. Only the first call
// does the work; the destructor's call after an explicit stop returns at once.
void BridgeServer::stop() {
  if (impl_->stopped.exchange(true)) return;
  // Closing the streams lets connection threads that wait for events leave their loops.
  impl_->routes.events->close_all();
  boost::system::error_code ignored;
  impl_->acceptor.cancel(ignored);
  // A blocking accept is woken by a connection of its own.
  tcp::socket wake(impl_->io);
  wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), impl_->port), ignored);
  if (impl_->accepting.joinable()) impl_->accepting.join();
  // Closed only after the join, when the accepting thread can no longer be using it.
  impl_->acceptor.close(ignored);
}

}  // namespace korvane::test_bridge
