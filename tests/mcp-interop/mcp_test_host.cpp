// A test-only host of the real MCP server for clients we did not write: it
// starts the server as the application does, with the real tool catalogue
// listed and no tool handlers behind it, issues one agent token, prints
// "port=<port> token=<token> agent_token=<token>" and serves until its
// standard input closes. An argument sets the keep-alive period in milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "mcp-catalogue/listing_dispatcher.h"
#include "mcp/agent_tokens.h"
#include "mcp/start_mcp_server.h"
#include "state/state.h"

int main(int argc, char** argv) {
  using namespace korvane;
  mcp::ServerOptions options;
  options.dispatcher = std::make_shared<mcp::testing::ListingDispatcher>();
  if (argc > 1) options.keepalive_period = std::chrono::milliseconds(std::atoi(argv[1]));
  auto state = state::AppState::create();
  auto server = mcp::start_app_mcp_server(*state, std::move(options));
  if (!server) {
    std::fprintf(stderr, "Failed to start MCP server: %s\n", server.error().c_str());
    return 1;
  }
  auto agent = mcp::issue_agent_token(*state, {"task-1", "implementation", "stage"});
  if (!agent) {
    std::fprintf(stderr, "%s\n", agent.error().c_str());
    return 1;
  }
  std::printf("port=%u token=%s agent_token=%s\n", static_cast<unsigned>((*server)->port()), (*server)->token().c_str(),
              agent->c_str());
  std::fflush(stdout);
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  (*server)->stop();
  return 0;
}
