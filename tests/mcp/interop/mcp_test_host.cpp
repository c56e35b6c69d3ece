// A test-only host of the real MCP server for clients we did not write: it
// starts the server as the application does, with the application's own
// dispatcher over a temporary project (config.yaml "project: interop"),
// issues one agent token, prints
// "port=<port> token=<token> agent_token=<token>" and serves until its
// standard input closes. An argument sets the keep-alive period in milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "agents/tokens/agent_tokens.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"

int main(int argc, char** argv) {
  using namespace korvane;
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "korvane-interop-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path project = pattern;
  fs::create_directories(project / ".korvane");
  std::ofstream(project / ".korvane" / "config.yaml") << "project: interop\n";

  auto state = state::AppState::create();
  if (auto opened = state->set_repo_path(project); !opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  mcp::ServerOptions options;
  options.dispatcher = mcp::app_mcp_dispatcher(shell);
  if (argc > 1) options.keepalive_period = std::chrono::milliseconds(std::atoi(argv[1]));
  auto server = mcp::start_app_mcp_server(*state, std::move(options));
  if (!server) {
    std::fprintf(stderr, "Failed to start MCP server: %s\n", server.error().c_str());
    return 1;
  }
  auto agent = agent_tokens::issue_agent_token(*state, {"task-1", "implementation", "stage"});
  if (!agent) {
    std::fprintf(stderr, "%s\n", agent.error().c_str());
    return 1;
  }
  std::printf("port=%u token=%s agent_token=%s\n", static_cast<unsigned>((*server)->port()), (*server)->token().c_str(),
              agent->c_str());
  std::fflush(stdout);
  std::string ignored;
  while (std::getline(std::cin, ignored)) {}
  (*server)->stop();
  std::error_code ignored_error;
  fs::remove_all(project, ignored_error);
  return 0;
}
