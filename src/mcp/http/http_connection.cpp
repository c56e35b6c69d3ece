// Routing by method and path: an unknown path is 404 and a known path with
// another method 405, both with empty bodies (so OPTIONS preflights fail too).
// A POST /messages is answered 202 as soon as its HTTP checks pass and it has
// a slot among its session's answers; its method runs in a task of its own and
// answers on the session's stream, so a slow tool does not hold the POST open.
// A POST whose session owes all the answers it may waits a while for a slot,
// then is refused with 503. A POST for a session that is not registered (never
// issued, or its stream has ended) is refused with 404 and a JSON-RPC error:
// its answer could reach nobody, and a client told 202 would wait for it in vain.
#include "mcp/http/http_connection.h"

#include "base/asio.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "base/ids.h"
#include "mcp/http/http_refusal.h"
#include "mcp/rpc/message_body.h"
#include "mcp/server/message_task.h"
#include "mcp/http/request_access.h"
#include "mcp/http/request_checks.h"
#include "mcp/http/route_queries.h"
#include "mcp/rpc/rpc_answer.h"
#include "mcp/server/server_core.h"
#include "mcp/server/server_limits.h"
#include "mcp/streams/sse_stream.h"

namespace korvane::mcp {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Parser = http::request_parser<http::string_body>;

constexpr std::string_view kHealthBody = R"({"status":"ok","version":"0.1.0"})";
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kJsonType = "application/json";
// The code and words other MCP servers answer a request for an unknown session with.
constexpr std::int64_t kSessionNotFoundCode = -32001;
constexpr std::string_view kSessionNotFound = "Session not found";
// How long and how much a connection that is being closed may still send, so
// that its client reads the refusal instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 16 * 1024 * 1024;

std::optional<std::string_view> header(const Parser& parser, http::field field) {
  const auto& fields = parser.get();
  auto found = fields.find(field);
  if (found == fields.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

// Beast of Boost 1.74 speaks boost::string_view.
beast::string_view beast_text(std::string_view text) { return {text.data(), text.size()}; }

struct Target {
  std::string_view path;
  std::string_view query;
};

Target split_target(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

// Closes the connection on its own strand; never blocks the caller.
std::function<void()> close_soon(const std::shared_ptr<beast::tcp_stream>& stream) {
  return [weak = std::weak_ptr<beast::tcp_stream>(stream), executor = stream->get_executor()] {
    asio::post(executor, [weak] {
      boost::system::error_code ignored;
      if (auto stream = weak.lock()) stream->socket().close(ignored);
    });
  };
}

class Connection {
 public:
  Connection(std::shared_ptr<ServerCore> core, std::shared_ptr<beast::tcp_stream> stream, Occupancy::Ticket ticket,
             LiveWork::Entry silent_since_accepted)
      : core_(std::move(core)),
        stream_(std::move(stream)),
        ticket_(std::move(ticket)),
        silent_since_accepted_(std::move(silent_since_accepted)) {}

  // The stream's time-out closes the socket when it fires, which ends the read.
  asio::awaitable<void> run() {
    for (bool first = true;; first = false) {
      Parser parser;
      parser.body_limit(kMessageBodyLimit);
      beast::error_code ec;
      {
        // Silent until a request's header is whole: the first to make room
        // when every place is taken. A new connection has been silent since
        // its acceptance.
        LiveWork::Entry silent = first ? std::move(*silent_since_accepted_) : core_->silent.add(close_soon(stream_));
        silent_since_accepted_.reset();
        if (!first && buffer_.size() == 0 && !co_await await_next_request()) co_return;
        stream_->expires_after(core_->limits.header_timeout);
        co_await http::async_read_header(*stream_, buffer_, parser, asio::redirect_error(asio::use_awaitable, ec));
      }
      // A declared length above the limit fails at once, with the header read.
      const bool too_long = ec == http::error::body_limit;
      if (ec && !too_long) co_return;
      // The body gets a time of its own.
      stream_->expires_after(core_->limits.header_timeout);
      if (!co_await handle(parser, too_long)) co_return;
    }
  }

 private:
  // False when the connection ends after this request.
  asio::awaitable<bool> handle(Parser& parser, bool too_long) {
    const auto& request = parser.get();
    // Two Host headers leave it to the reader which one names the server, so
    // the loopback check below could pass on one while another layer uses the other.
    if (request.count(http::field::host) > 1) {
      HttpRefusal refusal{400, std::string(kDuplicateHostRefusal)};
      co_return co_await refuse(parser, too_long, std::move(refusal));
    }
    if (!is_allowed_host(header(parser, http::field::host), core_->port) ||
        !is_allowed_origin(header(parser, http::field::origin), core_->port)) {
      co_return co_await answer(parser, too_long, http::status::forbidden, {}, {});
    }
    const Target target = split_target(std::string_view(request.target().data(), request.target().size()));
    const auto method = request.method();
    if (target.path == "/health") {
      if (method != http::verb::get) co_return co_await not_allowed(parser, too_long, "GET");
      co_return co_await answer(parser, too_long, http::status::ok, "application/json", kHealthBody);
    }
    if (target.path == "/sse") {
      if (method != http::verb::get) co_return co_await not_allowed(parser, too_long, "GET");
      co_return co_await open_stream(parser, too_long, target.query);
    }
    if (target.path == "/messages") {
      if (method != http::verb::post) co_return co_await not_allowed(parser, too_long, "POST");
      co_return co_await post_message(parser, too_long, target.query);
    }
    co_return co_await answer(parser, too_long, http::status::not_found, {}, {});
  }

  // Between requests: the first byte of the next one must come within the idle time-out.
  asio::awaitable<bool> await_next_request() {
    beast::error_code ec;
    stream_->expires_after(core_->limits.idle_timeout);
    const std::size_t got =
        co_await stream_->async_read_some(buffer_.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    buffer_.commit(got);
    co_return true;
  }

  RequestAccess access_of(const Parser& parser) const {
    return authenticate(header(parser, http::field::authorization), core_->token, *core_->agent_tokens);
  }

  asio::awaitable<bool> not_allowed(Parser& parser, bool too_long, std::string_view allow) {
    co_return co_await answer(parser, too_long, http::status::method_not_allowed, {}, {}, allow);
  }

  // g++ 12 destroys a non-trivial temporary inside a co_await expression twice:
  // refusals are always passed as named values.
  asio::awaitable<bool> refuse(Parser& parser, bool too_long, HttpRefusal refusal) {
    co_return co_await answer(parser, too_long, static_cast<http::status>(refusal.status), kPlainText, refusal.text);
  }

  // Answers a request whose body may be unread: the body is read and dropped
  // first so the connection can serve the next request; a body too long for
  // that ends the connection after the answer.
  asio::awaitable<bool> answer(Parser& parser, bool too_long, http::status status, std::string_view content_type,
                               std::string_view body, std::string_view allow = {}) {
    bool readable = !too_long;
    if (readable && !parser.is_done()) {
      beast::error_code ec;
      co_await http::async_read(*stream_, buffer_, parser, asio::redirect_error(asio::use_awaitable, ec));
      readable = !ec;
    }
    const bool keep_alive = readable && parser.get().keep_alive();
    co_return co_await send(parser.get().version(), status, content_type, body, allow, keep_alive);
  }

  asio::awaitable<bool> send(unsigned version, http::status status, std::string_view content_type,
                             std::string_view body, std::string_view allow, bool keep_alive) {
    http::response<http::string_body> response{status, version};
    if (!content_type.empty()) response.set(http::field::content_type, beast_text(content_type));
    if (!allow.empty()) response.set(http::field::allow, beast_text(allow));
    response.body().assign(body.data(), body.size());
    response.keep_alive(keep_alive);
    response.prepare_payload();
    beast::error_code ec;
    // A client that does not read its answers does not hold the connection either.
    stream_->expires_after(core_->limits.header_timeout);
    co_await http::async_write(*stream_, response, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    if (!keep_alive) co_await linger_and_close();
    co_return keep_alive;
  }

  // Sends the end of the answer, then reads and drops what the client still
  // sends, for a while, before closing.
  asio::awaitable<void> linger_and_close() {
    beast::error_code ec;
    stream_->socket().shutdown(tcp::socket::shutdown_send, ec);
    std::size_t drained = 0;
    std::array<char, 16 * 1024> scratch{};
    stream_->expires_after(kLingerTime);
    while (!ec && drained < kLingerBytes) {
      drained +=
          co_await stream_->async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
    }
    stream_->socket().close(ec);
  }

  asio::awaitable<bool> open_stream(Parser& parser, bool too_long, std::string_view query) {
    auto read = read_sse_query(query);
    if (!read) {
      HttpRefusal refusal{400, read.error()};
      co_return co_await refuse(parser, too_long, std::move(refusal));
    }
    if (too_long) co_return co_await answer(parser, true, http::status::bad_request, {}, {});
    if (!parser.is_done()) {
      beast::error_code ec;
      co_await http::async_read(*stream_, buffer_, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return false;
    }
    const RequestAccess access = access_of(parser);
    auto& places = access.read_only() ? core_->tokenless_streams : core_->streams;
    auto stream_ticket = places->try_take();
    // Every tokenless place taken: the one idle longest makes room, as a silent connection does.
    if (!stream_ticket && access.read_only() && core_->idle_tokenless.end_oldest())
      stream_ticket = places->take_in_place_of_closing();
    if (!stream_ticket) {
      HttpRefusal refusal{503, std::string(kTooManyStreams)};
      co_return co_await refuse(parser, false, std::move(refusal));
    }
    std::optional<std::chrono::milliseconds> idle_limit;
    if (access.read_only()) idle_limit = core_->limits.tokenless_stream_idle;
    McpClientSession session = open_client_session(read->role, read->stage, access);
    std::string session_id = new_ulid();
    core_->sessions.insert(session_id, session);
    http::response<http::empty_body> response{http::status::ok, parser.get().version()};
    response.set(http::field::content_type, "text/event-stream");
    response.set(http::field::cache_control, "no-cache");
    response.chunked(true);
    http::response_serializer<http::empty_body> serializer{response};
    beast::error_code ec;
    stream_->expires_after(core_->limits.header_timeout);
    co_await http::async_write_header(*stream_, serializer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      // The client is gone before its stream began: its session goes as the stream's would.
      session.sender->close();
      session.room->close();
      core_->sessions.erase(session_id);
      co_return false;
    }
    // The stream keeps itself alive with its comments; it has no time-out.
    stream_->expires_never();
    run_sse_stream(core_, stream_->release_socket(), std::move(session_id), session, std::move(*ticket_),
                   std::move(*stream_ticket), idle_limit);
    co_return false;
  }

  // The checks in their order: the query, the content type, reading the body,
  // its JSON syntax, its shape; the first failure answers.
  asio::awaitable<bool> post_message(Parser& parser, bool too_long, std::string_view query) {
    std::optional<HttpRefusal> refusal;
    bool body_unread = too_long;
    auto read = read_messages_query(query);
    if (!read) {
      refusal = HttpRefusal{400, read.error()};
    } else if (!is_json_content_type(header(parser, http::field::content_type))) {
      refusal = HttpRefusal{415, std::string(kContentTypeRefusal)};
    } else if (too_long) {
      refusal = body_refusal(http::error::body_limit);
    } else if (!parser.is_done()) {
      beast::error_code ec;
      co_await http::async_read(*stream_, buffer_, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        refusal = body_refusal(ec);
        body_unread = true;
      }
    }
    if (refusal) co_return co_await refuse(parser, body_unread, std::move(*refusal));
    auto decoded = decode_message_body(parser.get().body());
    if (!decoded) {
      HttpRefusal invalid = std::move(decoded.error());
      co_return co_await refuse(parser, false, std::move(invalid));
    }
    auto session = core_->sessions.find(read->session_id);
    std::optional<AnswerSlots::Slot> slot;
    if (session) slot = co_await session->room->take(core_->limits.answer_wait);
    // A session whose stream ended while the POST waited is gone, as it would be a moment later.
    if (!slot && (!session || session->room->closed())) {
      const std::string unknown = unknown_session_answer(*decoded);
      co_return co_await answer(parser, false, http::status::not_found, kJsonType, unknown);
    }
    if (!slot) {
      HttpRefusal busy{503, std::string(kTooManyWaitingAnswers)};
      co_return co_await refuse(parser, false, std::move(busy));
    }
    spawn_message_task(core_, std::move(*session), std::move(*slot), access_of(parser), std::move(*decoded));
    co_return co_await answer(parser, false, http::status::accepted, {}, {});
  }

  // The request's own id when it has one, null for a notification.
  static std::string unknown_session_answer(const JsonRpcRequest& request) {
    JsonRpcResponse answer = error_answer(request, kSessionNotFoundCode, std::string(kSessionNotFound));
    if (!answer.id && !answer.id_text) answer.id = nlohmann::json(nullptr);
    return to_compact_text(answer);
  }

  static HttpRefusal body_refusal(beast::error_code ec) {
    if (ec == http::error::body_limit) return {413, std::string(kBodyReadRefusal) + std::string(kBodyTooLong)};
    return {400, std::string(kBodyReadRefusal) + ec.message()};
  }

  std::shared_ptr<ServerCore> core_;
  std::shared_ptr<beast::tcp_stream> stream_;
  // Moved to the stream when the connection becomes one.
  std::optional<Occupancy::Ticket> ticket_;
  std::optional<LiveWork::Entry> silent_since_accepted_;
  beast::flat_buffer buffer_;
};

asio::awaitable<void> run_connection(std::shared_ptr<ServerCore> core, std::shared_ptr<beast::tcp_stream> stream,
                                     Occupancy::Ticket ticket, [[maybe_unused]] LiveWork::Entry live,
                                     LiveWork::Entry silent) {
  Connection connection(std::move(core), std::move(stream), std::move(ticket), std::move(silent));
  co_await connection.run();
}

}  // namespace

// The connection is live work from its acceptance on, before its task first
// runs, so that a stop that closes the listener reaches every connection. It is
// silent from then on too: on a busy machine the accept loop can take several
// connections before the first of their tasks runs, and a newcomer must still
// find one of them to make room.
void serve_connection(std::shared_ptr<ServerCore> core, tcp::socket socket, Occupancy::Ticket ticket) {
  auto executor = socket.get_executor();
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  auto live = core->live.add(close_soon(stream));
  auto silent = core->silent.add(close_soon(stream));
  asio::co_spawn(
      executor,
      run_connection(std::move(core), std::move(stream), std::move(ticket), std::move(live), std::move(silent)),
      asio::detached);
}

}  // namespace korvane::mcp
