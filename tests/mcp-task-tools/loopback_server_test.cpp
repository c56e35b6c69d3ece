// The task tools behind the real MCP server on loopback, as an agent's client
// reaches them: a task created and listed, and a refusal as an isError result.
#include "task_tools_fixture.h"

#include "mcp/mcp_server.h"

namespace korvane::mcp::testing {
namespace {

// The same value goes into the server's options and into the bearer text of each post, so the two
// ends agree without asking the server for its token.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class LoopbackTaskTools : public TaskToolsTest {
 protected:
  void SetUp() override {
    TaskToolsTest::SetUp();
    ServerOptions options;
    options.token = std::string(kToken);
    options.dispatcher = app_mcp_dispatcher(app_);
    // A failed start ends SetUp here with server_ still null, which is why TearDown tests the
    // pointer before stopping.
    auto started = McpServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }
  void TearDown() override {
    // The server stops before the base fixture is torn down, because its dispatcher was built on
    // that fixture's app_.
    if (server_) server_->stop();
    TaskToolsTest::TearDown();
  }

  // Status 202 only acknowledges the post; the answer is read from the client's event stream. The
  // next message is taken without comparing ids, so calls must run one at a time. A refused post
  // and a missing message both give a null json.
  json call_over_http(SseClient& client, int id, std::string_view tool, const json& arguments) {
    const std::string body = json{{"jsonrpc", "2.0"},
                                  {"id", id},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", arguments}}}}
                                 .dump();
    const auto posted = post_message(server_->port(), client.session_id(), body, "Bearer " + std::string(kToken));
    if (posted.status != 202) return nullptr;
    auto message = client.next_message();
    return message ? json::parse(*message) : json();
  }

  std::shared_ptr<McpServer> server_;
};

TEST_F(LoopbackTaskTools, ATaskIsCreatedListedAndARefusalComesBackAsAnErrorResult) {
  SseClient client(server_->port());
  const json created = call_over_http(client, 1, "korvane_create_task", {{"title", "Over the wire"}});
  // Stops on a null answer, since the lookups below need an object.
  ASSERT_TRUE(created.is_object()) << created;
  EXPECT_FALSE(created["result"].contains("isError"));
  const json task = json::parse(created["result"]["content"][0]["text"].get<std::string>());

  const json listed = call_over_http(client, 2, "korvane_list_tasks", json::object());
  const json summaries = json::parse(listed["result"]["content"][0]["text"].get<std::string>());
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0]["id"], task["id"]);

  // The tool wants `id`, so `task_id` triggers the refusal. It arrives inside `result`, not as a
  // JSON-RPC error.
  const json refused = call_over_http(client, 3, "korvane_read_task", {{"task_id", task["id"]}});
  EXPECT_EQ(refused["id"], 3);
  EXPECT_EQ(refused["result"], (json{{"content", {{{"type", "text"}, {"text", "Missing required argument: id"}}}},
                                     {"isError", true}}));
}

}  // namespace
}  // namespace korvane::mcp::testing
