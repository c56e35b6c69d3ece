// The tools-listed marker: an agent's first tools/list writes the file its
// session-start hook waits for, once per token; nobody else's request does.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "agents/tokens/agent_tokens.h"
#include "server_fixture.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::mcp::testing {
namespace {

namespace fs = std::filesystem;

class ToolsListedMarkerTest : public ServerTest {
 protected:
  // An agent whose launcher waits for its listing, and its bearer header.
  std::string waiting_agent(const fs::path& marker) {
    agent_tokens::AgentBinding binding{"task-1", "implementation", "stage"};
    binding.tools_listed = std::make_shared<agent_tokens::ToolsListedMarker>(marker);
    auto token = server_->agent_tokens()->issue(std::move(binding));
    EXPECT_TRUE(token) << (token ? "" : token.error());
    return token ? "Bearer " + *token : "";
  }

  // Posts one method and waits for its answer on the stream.
  static void call(SseClient& client, std::uint16_t port, std::string_view method, const std::string& bearer) {
    post_message(
        port, client.session_id(),
        std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + std::string(method) + R"(","params":{"name":"echo"}})",
        bearer);
    ASSERT_TRUE(client.next_message()) << method;
  }

  support::TempFolder temp_;
};

TEST_F(ToolsListedMarkerTest, OnlyTheAgentsOwnListingWritesItOnce) {
  const fs::path marker = temp_.path() / "settings-a.tools-listed";
  const std::string agent = waiting_agent(marker);
  SseClient client(port_, "", agent);

  // What comes before the listing, and everybody else's listing, leave it alone.
  call(client, port_, "initialize", agent);
  call(client, port_, "tools/call", agent);
  call(client, port_, "tools/list", bearer());
  call(client, port_, "tools/list", "");
  EXPECT_FALSE(fs::exists(marker));

  call(client, port_, "tools/list", agent);
  ASSERT_TRUE(fs::is_regular_file(marker));
  EXPECT_EQ(support::read_text(marker), "");
  struct stat seen {};
  ASSERT_EQ(::stat(marker.c_str(), &seen), 0);
  EXPECT_EQ(seen.st_mode & 0777, 0600u);

  // A later listing by the same token writes nothing again.
  fs::remove(marker);
  call(client, port_, "tools/list", agent);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ToolsListedMarkerTest, EachWaitingAgentHasItsOwnAndAnAgentWithoutOneListsAsBefore) {
  const fs::path first = temp_.path() / "first.tools-listed";
  const fs::path second = temp_.path() / "second.tools-listed";
  const std::string first_agent = waiting_agent(first);
  const std::string second_agent = waiting_agent(second);
  auto plain = server_->agent_tokens()->issue({"task-2", "review", "stage"});
  ASSERT_TRUE(plain);
  SseClient client(port_);

  call(client, port_, "tools/list", "Bearer " + *plain);
  call(client, port_, "tools/list", second_agent);
  EXPECT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(first));
  call(client, port_, "tools/list", first_agent);
  EXPECT_TRUE(fs::exists(first));
}

TEST_F(ToolsListedMarkerTest, ALinkAtTheMarkersPlaceIsReplacedNotFollowed) {
  const fs::path elsewhere = temp_.path() / "elsewhere.txt";
  support::write_text(elsewhere, "keep");
  const fs::path marker = temp_.path() / "settings-a.tools-listed";
  fs::create_symlink(elsewhere, marker);
  const std::string agent = waiting_agent(marker);
  SseClient client(port_, "", agent);

  call(client, port_, "tools/list", agent);
  EXPECT_FALSE(fs::is_symlink(marker));
  EXPECT_TRUE(fs::is_regular_file(marker));
  EXPECT_EQ(support::read_text(elsewhere), "keep");
}

}  // namespace
}  // namespace korvane::mcp::testing
