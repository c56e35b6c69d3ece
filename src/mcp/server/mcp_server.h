// McpServer: the loopback MCP server. It binds 127.0.0.1 on a port the system
// chooses, serves GET /sse, POST /messages and GET /health on its own runtime,
// and runs until stopped (or, in the application, until the process ends).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "base/result.h"
#include "mcp/server/server_limits.h"
#include "store/state/async_runtime.h"
#include "store/state/oneshot.h"

namespace korvane::agent_tokens {
class AgentTokens;
}  // namespace korvane::agent_tokens

namespace korvane::mcp {

class McpDispatcher;

inline constexpr std::chrono::milliseconds kKeepAlivePeriod{15000};

struct ServerOptions {
  std::string token;                                        // the server's own bearer token
  std::shared_ptr<agent_tokens::AgentTokens> agent_tokens;  // made when missing
  std::shared_ptr<McpDispatcher> dispatcher;                // required
  std::chrono::milliseconds keepalive_period = kKeepAlivePeriod;
  ServerLimits limits;  // caps left at 0 are derived from the descriptor limit
  AsyncRuntime::Threads threads;
};

class McpServer : public std::enable_shared_from_this<McpServer> {
 public:
  // Serving from the return on; the soft descriptor limit is raised first.
  // Fails with "Failed to bind MCP server: <error>"
  // or "Failed to get local addr: <error>", the listener closed again.
  static Result<std::shared_ptr<McpServer>> start(ServerOptions options);

  ~McpServer();
  McpServer(const McpServer&) = delete;
  McpServer& operator=(const McpServer&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  const std::shared_ptr<agent_tokens::AgentTokens>& agent_tokens() const;

  // Stops accepting, ends every connection and stream, waits a little for them
  // and for running methods, then joins the threads. Not on the server's own threads.
  void stop();

  // Stops on a message through `signal`, on a thread of its own. A sender that
  // goes away without sending stops nothing: the server then ends with the process.
  void stop_on(oneshot::Receiver<std::monostate> signal);

  // Client sessions registered now (waits for the registry's lock).
  std::size_t session_count();
  // Answers the sessions are owed now, queued or still being worked out (waits
  // for the registry's lock).
  std::size_t answers_owed();
  // Connections open now, streams included.
  std::size_t connection_count() const;
  // Streams without a token idle long enough to give way to a newcomer.
  std::size_t idle_tokenless_stream_count();
  // The limits in force, caps derived.
  const ServerLimits& limits() const;

  struct Impl;

 private:
  explicit McpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::mcp
