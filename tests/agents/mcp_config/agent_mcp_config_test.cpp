// The agent's MCP configuration file on a real folder, and its token on a real
// running MCP server.
#include "agents/mcp_config/agent_mcp_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "agents/tokens/agent_tokens.h"
#include "mcp/server/start_mcp_server.h"
#include "store/state/state.h"
#include "support/temp_folder.h"

namespace korvane::agent_mcp_config {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(McpConfigFile, IsAPrivateFileOfItsOwnRemovedAtTheEnd) {
  support::TempFolder temp;
  const fs::path folder = temp.path() / "agent-config";  // made by the first write
  const auto entry = records::build_mcp_server_entry(4100, "implementation", "token-1");

  const auto first = write_mcp_config_file(folder, entry);
  const auto second = write_mcp_config_file(folder, entry);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();

  EXPECT_NE(*first, *second);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(*first), 0600u);
  EXPECT_EQ(
      read(*first),
      R"({"mcpServers":{"korvane":{"type":"sse","url":"http://127.0.0.1:4100/sse?role=agent&stage=implementation",)"
      R"("headers":{"Authorization":"Bearer token-1"}}}})");

  ASSERT_TRUE(remove_mcp_config_file(*first));
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_TRUE(remove_mcp_config_file(*first)) << "a file already gone is no error";
  EXPECT_TRUE(fs::exists(*second));
}

// A folder others can enter, or a link to a private one, never gets the token.
TEST(McpConfigFile, RefusesAFolderThatIsNotPrivate) {
  support::TempFolder temp;
  const fs::path open_folder = temp.path() / "open";
  fs::create_directory(open_folder);
  fs::permissions(open_folder, fs::perms(0755));
  const fs::path private_folder = temp.path() / "private";
  fs::create_directory(private_folder);
  fs::permissions(private_folder, fs::perms(0700));
  const fs::path link = temp.path() / "link";
  fs::create_directory_symlink(private_folder, link);

  const auto entry = records::build_mcp_server_entry(4100, "scope", "secret");
  for (const auto& folder : {open_folder, link}) {
    const auto written = write_mcp_config_file(folder, entry);
    ASSERT_FALSE(written) << folder;
    EXPECT_EQ(written.error(),
              "Failed to serialize MCP config: " + folder.string() + " is not a folder private to the user");
  }
  EXPECT_EQ(entries_in(open_folder), 0u);
  EXPECT_EQ(entries_in(private_folder), 0u);
}

class AgentMcpConfigTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (server_) server_->stop();
  }
  void start_server() {
    auto started = mcp::start_app_mcp_server(*state_, mcp::ServerOptions{});
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }

  support::TempFolder temp_;
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<mcp::McpServer> server_;
};

TEST_F(AgentMcpConfigTest, HandsTheAgentATokenOfItsOwnAndTakesItBack) {
  const fs::path folder = temp_.path() / "agent-config";
  const agent_tokens::AgentBinding binding{"task-7", "design review", "stage"};

  const auto before = prepare_agent_mcp_config(*state_, binding, folder);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), "MCP server not started");

  start_server();
  const auto config = prepare_agent_mcp_config(*state_, binding, folder);
  ASSERT_TRUE(config) << config.error();
  EXPECT_NE(config->token, server_->token()) << "not the orchestrating client's token";
  EXPECT_EQ(read(config->file), "{\"mcpServers\":{\"korvane\":{\"type\":\"sse\",\"url\":\"http://127.0.0.1:" +
                                    std::to_string(server_->port()) +
                                    "/sse?role=agent&stage=design%20review\",\"headers\":{\"Authorization\":\"Bearer " +
                                    config->token + "\"}}}}");
  const auto found = server_->agent_tokens()->find(config->token);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->task_id, "task-7");
  EXPECT_EQ(found->stage, "design review");
  EXPECT_EQ(found->role, "stage");

  ASSERT_TRUE(release_agent_mcp_config(*state_, *config));
  EXPECT_FALSE(fs::exists(config->file));
  EXPECT_FALSE(server_->agent_tokens()->find(config->token));
}

TEST_F(AgentMcpConfigTest, ATokenWhoseFileCannotBeWrittenIsRevoked) {
  start_server();
  const fs::path open_folder = temp_.path() / "open";
  fs::create_directory(open_folder);
  fs::permissions(open_folder, fs::perms(0755));

  const auto config = prepare_agent_mcp_config(*state_, {"task-7", "scope", "stage"}, open_folder);
  ASSERT_FALSE(config);
  EXPECT_TRUE(config.error().starts_with("Failed to serialize MCP config: ")) << config.error();
  EXPECT_EQ(server_->agent_tokens()->size(), 0u);
}

}  // namespace
}  // namespace korvane::agent_mcp_config
