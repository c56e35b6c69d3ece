// The task tools behind the real MCP server on loopback, as an agent's client
// reaches them: a task created and listed, and a refusal as an isError result.
#include "task_tools_fixture.h"

#include "mcp/server/mcp_server.h"

namespace korvane::mcp::testing {
namespace {

// Runs the application's dispatcher behind a real server and talks to it as a client does. A
// request is posted with the client's session id and a bearer token, the post itself is only
// accepted with status 202, and the answer arrives on that client's event stream. kToken is the
// orchestrating client's bearer; the second test also issues an agent token bound to one task and
// compares what the two may read.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class LoopbackTaskTools : public TaskToolsTest {
 protected:
  void SetUp() override {
    // The fixture has to be set up first, because the dispatcher is made from its app_.
    TaskToolsTest::SetUp();
    ServerOptions options;
    options.token = std::string(kToken);
    options.dispatcher = app_mcp_dispatcher(app_);
    auto started = McpServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }
  void TearDown() override {
    // Stopped before the fixture is torn down, since requests are served from app_. server_ is
    // still null when the start failed, and TearDown runs in that case too.
    if (server_) server_->stop();
    TaskToolsTest::TearDown();
  }

  // Returns a JSON null when the post is not accepted or no message comes, which the caller's
  // is_object check turns into a failure.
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
  ASSERT_TRUE(created.is_object()) << created;
  EXPECT_FALSE(created["result"].contains("isError"));
  // The tool's own answer is JSON carried as text inside the JSON-RPC result, so it needs a second
  // parse.
  const json task = json::parse(created["result"]["content"][0]["text"].get<std::string>());

  const json listed = call_over_http(client, 2, "korvane_list_tasks", json::object());
  const json summaries = json::parse(listed["result"]["content"][0]["text"].get<std::string>());
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0]["id"], task["id"]);

  // The id is passed under the wrong name on purpose of the check: a refusal by a tool comes back
  // as a result with isError, not as a JSON-RPC error.
  const json refused = call_over_http(client, 3, "korvane_read_task", {{"task_id", task["id"]}});
  EXPECT_EQ(refused["id"], 3);
  EXPECT_EQ(refused["result"],
            (json{{"content", {{{"type", "text"}, {"text", "Missing required argument: id"}}}}, {"isError", true}}));
}

// Takes the whole request and the authorization from the caller, so the same exchange can be made
// with either token; null again means no answer.
json post_and_answer(std::uint16_t port, SseClient& client, const json& request, const std::string& authorization) {
  if (post_message(port, client.session_id(), request.dump(), authorization).status != 202) return nullptr;
  auto message = client.next_message();
  return message ? json::parse(*message) : json();
}

// An agent reads the documents of its own task only, whatever URI it writes;
// the orchestrating client still reads every task.
TEST_F(LoopbackTaskTools, AnAgentReadsOnlyItsOwnTasksResources) {
  SseClient orchestrator(server_->port());
  std::vector<std::string> ids;
  for (int i = 1; i <= 2; ++i) {
    const json created =
        call_over_http(orchestrator, i, "korvane_create_task", {{"title", "Task " + std::to_string(i)}});
    ids.push_back(json::parse(created["result"]["content"][0]["text"].get<std::string>())["id"]);
  }
  const std::string own = ids[0];
  const std::string other = ids[1];
  auto token = server_->agent_tokens()->issue({own, "implementation", "implementer"});
  ASSERT_TRUE(token);
  const std::string agent_bearer = "Bearer " + *token;
  // The query claims the orchestrator role while the token is an agent's. The refusals below show
  // that the token decides.
  SseClient agent(server_->port(), "role=orchestrator", agent_bearer);
  auto read = [&](SseClient& client, const std::string& authorization, const std::string& uri) {
    return post_and_answer(server_->port(), client,
                           {{"jsonrpc", "2.0"}, {"id", 9}, {"method", "resources/read"}, {"params", {{"uri", uri}}}},
                           authorization);
  };
  auto refusal = [&](const std::string& task) {
    return json{{"code", -32002},
                {"message", "Task access denied: this agent session is bound to task '" + own +
                                "' and may not call 'resources/read' for task '" + task + "'."}};
  };
  // A task that does not exist is refused in the same words as a foreign one, so the answer does
  // not tell which ids are in use.
  for (const std::string& uri : std::vector<std::string>{
           "korvane://tasks/" + other, "korvane://tasks/" + other + "/design",
           "korvane://tasks/" + other + "/architecture", std::string("korvane://tasks/no-such-task")}) {
    SCOPED_TRACE(uri);
    const json answer = read(agent, agent_bearer, uri);
    EXPECT_FALSE(answer.contains("result")) << answer;
    const std::string task = uri.substr(std::string("korvane://tasks/").size(), uri.find('/', 16) - 16);
    EXPECT_EQ(answer["error"], refusal(task));
  }
  // Its own task and the project-wide resources answer as before, and so does
  // the orchestrating client for any task.
  const json mine = read(agent, agent_bearer, "korvane://tasks/" + own);
  ASSERT_TRUE(mine.contains("result")) << mine;
  EXPECT_NE(mine["result"]["contents"][0]["text"].get<std::string>().find("Task 1"), std::string::npos);
  EXPECT_TRUE(read(agent, agent_bearer, "korvane://repo-profile").contains("result"));
  const json theirs = read(orchestrator, "Bearer " + std::string(kToken), "korvane://tasks/" + other);
  ASSERT_TRUE(theirs.contains("result")) << theirs;
  EXPECT_NE(theirs["result"]["contents"][0]["text"].get<std::string>().find("Task 2"), std::string::npos);
  // Still two: the refused read of no-such-task created nothing.
  const json listed = call_over_http(orchestrator, 5, "korvane_list_tasks", json::object());
  EXPECT_EQ(json::parse(listed["result"]["content"][0]["text"].get<std::string>()).size(), 2u);
}

}  // namespace
}  // namespace korvane::mcp::testing
