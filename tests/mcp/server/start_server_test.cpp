// The application's start of the server: the token, the handle stored in the
// state, the port file of an open project, and the stop through the handle.
#include "mcp/server/start_mcp_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "agents/mcp_config/port_file.h"
#include "agents/tokens/agent_tokens.h"
#include "raw_http.h"
#include "store/state/state.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;

using support::read_text;

// Starts the application's server on a fresh AppState and checks what the start leaves there. The
// stored handle is the link between the parts: the state answers for port and token through it,
// the port file is written from it, and a message sent through it ends the server. The port file
// appears at the start when a project is already open, or later through write_port_file_if_server.
// Without a started server, asking for the port or for an agent token gives the same error text.
TEST(StartMcpServer, StoresTheHandleAndWritesThePortFileOfTheOpenProject) {
  support::TempFolder folder;
  fs::create_directories(folder.path() / ".korvane");
  auto state = state::AppState::create();
  ASSERT_TRUE(state->set_repo_path(folder.path()));
  EXPECT_EQ(state->mcp_port().error(), "MCP server not started");

  auto server = start_app_mcp_server(*state, ServerOptions{});
  ASSERT_TRUE(server) << server.error();
  const auto port = state->mcp_port();
  const auto token = state->mcp_token();
  ASSERT_TRUE(port && token);
  EXPECT_EQ(*port, (*server)->port());
  EXPECT_TRUE(std::regex_match(*token, std::regex("[0-9a-f]{64}")));
  // The whole file is compared: port, one newline, token, and no newline at the end.
  EXPECT_EQ(read_text(folder.path() / ".korvane" / ".mcp-port"), std::to_string(*port) + "\n" + *token);
  EXPECT_EQ(testing::http_request(*port, testing::request_text("GET", "/health", *port)).status, 200);

  // Agent launchers get their tokens through the state.
  auto agent = agent_tokens::issue_agent_token(*state, {"t", "scope", "stage"});
  ASSERT_TRUE(agent);
  EXPECT_NE(*agent, *token);
  EXPECT_EQ((*server)->agent_tokens()->find(*agent)->task_id, "t");
  (*server)->stop();
}

TEST(StartMcpServer, AProjectOpenedAfterTheStartGetsThePortFile) {
  support::TempFolder folder;
  fs::create_directories(folder.path() / ".korvane");
  auto state = state::AppState::create();
  auto server = start_app_mcp_server(*state, ServerOptions{});
  ASSERT_TRUE(server) << server.error();
  // The folder exists, but the state was given no repository path, so the start had no project to
  // write into.
  EXPECT_FALSE(fs::exists(folder.path() / ".korvane" / ".mcp-port"));
  // What opening a project does: the handle is there already, so the file is written.
  agent_mcp_config::write_port_file_if_server(*state, folder.path() / ".korvane");
  EXPECT_EQ(read_text(folder.path() / ".korvane" / ".mcp-port"),
            std::to_string((*server)->port()) + "\n" + (*server)->token());
  (*server)->stop();
}

TEST(StartMcpServer, AMessageThroughTheHandleStopsTheServer) {
  auto state = state::AppState::create();
  auto server = start_app_mcp_server(*state, ServerOptions{});
  ASSERT_TRUE(server) << server.error();
  const auto port = (*server)->port();
  // This connection sends nothing, so its close below must come from the server's stop and not
  // from an answered request.
  testing::RawConnection idle(port);
  ASSERT_TRUE(idle.connected());
  {
    // The sender is moved out of the stored handle because sending uses it up; the lock ends with
    // this block, before the waits below.
    auto handle = state->mcp_handle.lock();
    ASSERT_TRUE(handle->has_value());
    (void)std::move((*handle)->shutdown).send(std::monostate{});
  }
  EXPECT_TRUE(idle.wait_for_close());
  bool refused = false;
  // The listener may close a little after the idle connection does, so the refusal is polled for:
  // up to 1000 tries with 5 ms pauses, at least five seconds.
  for (int i = 0; i < 1000 && !refused; ++i) {
    refused = !testing::RawConnection(port).connected();
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused);
}

TEST(StartMcpServer, AgentTokensNeedARunningServer) {
  auto state = state::AppState::create();
  EXPECT_EQ(agent_tokens::issue_agent_token(*state, {}).error(), "MCP server not started");
}

}  // namespace
}  // namespace korvane::mcp
