// Listener, accept loop and stop of the MCP server. Every accepted socket gets a
// strand of its own and TCP_NODELAY: answers are small chunks that must not wait
// for the client's delayed acknowledgement. When the cap is reached, the
// connection silent longest is closed to make room; one beyond the cap with
// none to close is accepted, told 503 and closed at once, so that neither it
// nor the backlog holds a descriptor the application needs.
#include "mcp/server/mcp_server.h"

#include "base/asio.h"

#include <future>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "base/io_error.h"
#include "agents/tokens/agent_tokens.h"
#include "mcp/http/http_connection.h"
#include "mcp/server/server_core.h"

namespace korvane::mcp {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// How long a stop waits for connections, streams and methods to wind down.
constexpr std::chrono::seconds kStopGrace(2);

// Written without waiting: a fresh socket's send buffer takes it whole.
void refuse_at_once(tcp::socket& socket) {
  static const std::string kRefusal =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Length: " +
      std::to_string(kTooManyConnections.size()) + "\r\nConnection: close\r\n\r\n" + std::string(kTooManyConnections);
  boost::system::error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(kRefusal), ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

asio::awaitable<void> accept_loop(std::shared_ptr<ServerCore> core, std::shared_ptr<tcp::acceptor> acceptor) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (;;) {
    boost::system::error_code ec;
    // Named: g++ 12 destroys a non-trivial temporary inside a co_await twice.
    auto strand = asio::make_strand(core->runtime.io());
    tcp::socket socket = co_await acceptor->async_accept(strand, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
    if (ec) {
      // Out of descriptors or the like: pause instead of spinning.
      pause.expires_after(std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    auto ticket = core->connections->try_take();
    if (!ticket && core->silent.end_oldest()) ticket = core->connections->take_in_place_of_closing();
    if (!ticket) {
      refuse_at_once(socket);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    serve_connection(core, std::move(socket), std::move(*ticket));
  }
}

}  // namespace

struct McpServer::Impl {
  std::unique_ptr<AsyncRuntime> runtime;
  std::shared_ptr<ServerCore> core;
  std::shared_ptr<tcp::acceptor> acceptor;
  std::optional<oneshot::Receiver<std::monostate>> stop_signal;
  std::mutex stop_mutex;
  bool stopped = false;
};

McpServer::McpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

McpServer::~McpServer() { stop(); }

Result<std::shared_ptr<McpServer>> McpServer::start(ServerOptions options) {
  const ServerLimits limits = with_derived_caps(options.limits, raise_descriptor_limit());
  auto impl = std::make_unique<Impl>();
  impl->runtime = std::make_unique<AsyncRuntime>(options.threads);
  auto acceptor = std::make_shared<tcp::acceptor>(asio::make_strand(impl->runtime->io()));
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  boost::system::error_code ec;
  acceptor->open(loopback.protocol(), ec);
  if (!ec) acceptor->bind(loopback, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("Failed to bind MCP server: " + io_error_text(ec));
  const tcp::endpoint local = acceptor->local_endpoint(ec);
  if (ec) return fail("Failed to get local addr: " + io_error_text(ec));

  if (!options.agent_tokens) options.agent_tokens = std::make_shared<agent_tokens::AgentTokens>();
  impl->core =
      std::make_shared<ServerCore>(std::move(options.token), local.port(), std::move(options.agent_tokens),
                                   std::move(options.dispatcher), options.keepalive_period, limits, *impl->runtime);
  impl->acceptor = acceptor;
  asio::co_spawn(acceptor->get_executor(), accept_loop(impl->core, acceptor), asio::detached);
  return std::shared_ptr<McpServer>(new McpServer(std::move(impl)));
}

std::uint16_t McpServer::port() const { return impl_->core->port; }
const std::string& McpServer::token() const { return impl_->core->token; }
const std::shared_ptr<agent_tokens::AgentTokens>& McpServer::agent_tokens() const { return impl_->core->agent_tokens; }

void McpServer::stop() {
  {
    std::lock_guard held(impl_->stop_mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
  }
  // Closed on the accept loop's strand, and waited for: every connection
  // accepted before it is then live work that end_all reaches.
  std::promise<void> closed;
  asio::post(impl_->acceptor->get_executor(), [acceptor = impl_->acceptor, &closed] {
    boost::system::error_code ignored;
    acceptor->close(ignored);
    closed.set_value();
  });
  closed.get_future().wait();
  // Streams close their own sessions' slots as they end.
  impl_->core->live.end_all();
  (void)impl_->core->live.wait_until_none(kStopGrace);
  impl_->runtime->stop();
  // A busy machine can keep the runtime's threads from reaching the closes the
  // grace was waiting for; left queued, they would never run and their clients
  // would wait on an open socket for as long as the server object lives. With
  // the threads joined, this thread runs what is ready: the closes, and the
  // connections ending after them.
  auto& io = impl_->runtime->io();
  io.restart();
  for (int round = 0; round < 64 && io.poll() > 0; ++round) {}
}

void McpServer::stop_on(oneshot::Receiver<std::monostate> signal) {
  impl_->stop_signal.emplace(std::move(signal));
  impl_->stop_signal->on_ready([weak = weak_from_this()](oneshot::RecvResult<std::monostate> outcome) {
    if (!outcome) return;
    if (auto server = weak.lock()) std::thread([server] { server->stop(); }).detach();
  });
}

std::size_t McpServer::session_count() { return impl_->core->sessions.size(); }

std::size_t McpServer::answers_owed() { return impl_->core->sessions.answers_owed(); }

std::size_t McpServer::connection_count() const { return impl_->core->connections->in_use(); }

std::size_t McpServer::idle_tokenless_stream_count() { return impl_->core->idle_tokenless.size(); }

const ServerLimits& McpServer::limits() const { return impl_->core->limits; }

}  // namespace korvane::mcp
