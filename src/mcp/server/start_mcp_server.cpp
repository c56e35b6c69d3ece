// The start in its order: token, shutdown signal, listener, serving, then the
// handle stored before the port file is written, so that a project opened
// meanwhile writes the file itself (it writes it only once the handle exists).
#include "mcp/server/start_mcp_server.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "agents/mcp_config/port_file.h"
#include "agents/tokens/agent_tokens.h"
#include "agents/tokens/bearer_token.h"
#include "mcp/rpc/empty_dispatcher.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

// The running servers are never destroyed: they end with the process, and
// nothing in the application waits for them at exit.
void keep_for_process_lifetime(std::shared_ptr<McpServer> server) {
  static auto* mutex = new std::mutex;
  static auto* servers = new std::vector<std::shared_ptr<McpServer>>;
  std::lock_guard held(*mutex);
  servers->push_back(std::move(server));
}

}  // namespace

Result<std::shared_ptr<McpServer>> start_app_mcp_server(state::AppState& state, ServerOptions options) {
  options.token = KORVANE_TRY(agent_tokens::generate_mcp_token());
  if (!options.agent_tokens) options.agent_tokens = std::make_shared<agent_tokens::AgentTokens>();
  if (!options.dispatcher) options.dispatcher = std::make_shared<EmptyDispatcher>();
  auto [shutdown, shutdown_signal] = oneshot::channel<std::monostate>();
  auto server = KORVANE_TRY(McpServer::start(options));
  server->stop_on(std::move(shutdown_signal));
  keep_for_process_lifetime(server);
  std::fprintf(stderr, "MCP server started on port %u\n", static_cast<unsigned>(server->port()));

  McpServerHandle handle{server->token(), server->port(), std::move(shutdown), server->agent_tokens()};
  if (auto stored = state.store_mcp_handle(std::move(handle)); !stored) {
    std::fprintf(stderr, "Failed to store MCP handle: %s\n", stored.error().c_str());
    return server;
  }
  if (auto root = state.current_repo_path())
    (void)agent_mcp_config::write_port_file(*root / ".korvane", server->port(), server->token());
  return server;
}

void start_mcp_server(const platform::AppHandlePtr& app, std::shared_ptr<McpDispatcher> dispatcher) {
  auto state = app->state<state::AppState>();
  if (!state) return;
  ServerOptions options;
  options.dispatcher = std::move(dispatcher);
  auto started = start_app_mcp_server(*state, std::move(options));
  if (!started) std::fprintf(stderr, "Failed to start MCP server: %s\n", started.error().c_str());
}

void start_mcp_server(const platform::AppHandlePtr& app) { start_mcp_server(app, nullptr); }

}  // namespace korvane::mcp
