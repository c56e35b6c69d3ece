// The dispatcher behind the real server on loopback: many clients at once, a
// client that goes away while its call waits for a task's lock, and an agent
// whose own token decides what it may call whatever address it chose.
#include <thread>

#include "dispatch_fixture.h"
#include "agents/tokens/agent_tokens.h"
#include "mcp/server/mcp_server.h"
#include "mcp/raw_http.h"
#include "support/temp_folder.h"

namespace korvane::mcp::testing {
namespace {

// Tool calls travel as JSON-RPC messages over real sockets, and their results come back on the
// client's event stream. A test calls start() first, opens an SseClient, posts on its session and
// then reads the stream; the status of a post says only that the message was accepted. Two kinds
// of token are used: the shared one given to the server at start, and tokens issued at run time
// that bind an agent to a task and a stage. The inherited log, gates and write count show what
// happened behind the server.
constexpr std::string_view kToken = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

std::string tool_call(int id, std::string_view tool, const json& arguments) {
  // Nested braces become JSON objects where each entry is a pair that begins with a string. The id
  // returns in the answer, which lets a test match the two.
  return json{
      {"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}}
      .dump();
}

class ServerDispatch : public DispatchTest {
 protected:
  void start(ToolTable table) {
    ServerOptions options;
    options.token = std::string(kToken);
    options.dispatcher = make_dispatcher(std::move(table));
    auto started = McpServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }
  // The gates open first so that a handler held inside one can return instead of waiting out its
  // patience. The server stops next, while the runtime still runs, and the base class stops the
  // runtime last. The null check covers a start() that failed before it set the server.
  void TearDown() override {
    for (auto& [tag, gate] : gates_) gate->open();
    if (server_) server_->stop();
    DispatchTest::TearDown();
  }
  std::uint16_t port() const { return server_->port(); }
  std::string bearer() const { return "Bearer " + std::string(kToken); }

  // Posts a call on the client's session; true when it was accepted.
  bool post(SseClient& client, int id, std::string_view tool, const json& arguments, const std::string& authorization) {
    return post_message(port(), client.session_id(), tool_call(id, tool, arguments), authorization).status == 202;
  }

  std::shared_ptr<McpServer> server_;
};

// The parsed answer, or null when none came.
json answer_on(SseClient& client) {
  auto message = client.next_message();
  if (!message) return nullptr;
  return json::parse(*message);
}

TEST_F(ServerDispatch, SixtyFourClientsCallingAReadToolAtOnceAllGetTheirAnswers) {
  ToolTable table;
  table["korvane_read_task"].handler = [](const platform::AppHandlePtr&, const json& arguments) {
    return tool_text_result("read " + arguments.value("task_id", ""));
  };
  start(std::move(table));

  constexpr int kClients = 64;
  // Sized before the threads start, so each thread writes only its own element and no lock is
  // needed. An element stays null if its post was refused or no answer came, and the is_object
  // check after the join reports that.
  std::vector<json> answers(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // `i` is captured by value because the loop goes on changing it while the threads run.
    clients.emplace_back([&, i] {
      // Streams without a token have a small cap of their own.
      SseClient client(port(), "", bearer());
      if (!post(client, i, "korvane_read_task", {{"task_id", "task-" + std::to_string(i)}}, bearer())) return;
      answers[i] = answer_on(client);
    });
  }
  for (auto& client : clients) client.join();

  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(answers[i].is_object());
    // Id and text together rule out mixed-up streams: client 7 must get id 7 and "read task-7".
    EXPECT_EQ(answers[i]["id"], i);
    EXPECT_EQ(answers[i]["result"],
              (json{{"content", {{{"type", "text"}, {"text", "read task-" + std::to_string(i)}}}}}));
  }
  EXPECT_EQ(write_count(), 0u);
}

TEST_F(ServerDispatch, ClientLeavingWhileItsCallWaitsForTheLockFreesItAndItsHandlerNeverRuns) {
  ToolTable table;
  table["korvane_update_stage_content"].handler = gated_handler();
  start(std::move(table));

  // This stream is opened without a token; the posts on its session carry the shared one.
  SseClient holder(port());
  ASSERT_TRUE(post(holder, 1, "korvane_update_stage_content",
                   {{"task_id", "task-one"}, {"tag", "first"}, {"hold", true}}, bearer()));
  ASSERT_TRUE(wait_until([&] { return log_.has("start first"); }));

  {
    SseClient leaving(port());
    ASSERT_TRUE(
        post(leaving, 2, "korvane_update_stage_content", {{"task_id", "task-one"}, {"tag", "second"}}, bearer()));
    // One call is in its handler and one waits for the lock. Closing earlier could hit the second
    // call before it had begun to wait.
    ASSERT_TRUE(wait_until([&] { return write_count() == 2; }));
    leaving.close();
    // The closed client has no stream left to answer on, so the falling count is the sign that its
    // wait has ended. The gate stays shut until then; otherwise the second call could get the lock
    // and run.
    ASSERT_TRUE(wait_until([&] { return write_count() == 1; }));
  }

  gate("first")->open();
  const json first = answer_on(holder);
  EXPECT_EQ(first["result"]["content"][0]["text"], "done first");
  ASSERT_TRUE(wait_until([&] { return task_lock_free("task-one"); }));
  // No "start second" may appear, even though the lock has been free since the first call ended.
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"start first", "end first"}));
  EXPECT_EQ(write_count(), 0u);

  // The lock is free for the next caller.
  SseClient next(port());
  // Sent without "hold", so the handler passes no gate and answers at once.
  ASSERT_TRUE(post(next, 3, "korvane_update_stage_content", {{"task_id", "task-one"}, {"tag", "third"}}, bearer()));
  EXPECT_EQ(answer_on(next)["result"]["content"][0]["text"], "done third");
}

TEST_F(ServerDispatch, AnAgentsOwnTokenDecidesWhatItMayCall) {
  make_task("task-one", "scope");
  ToolTable table;
  for (const char* tool : {"korvane_approve", "korvane_get_review_context", "korvane_get_stage_context"})
    table[tool].handler = [tool](const platform::AppHandlePtr&, const json&) {
      // Capturing the pointer by value is enough, since string literals live as long as the
      // program.
      return tool_text_result(std::string("ran ") + tool);
    };
  start(std::move(table));
  // The token comes from the running server's own store, so start() has to come first.
  auto token = server_->agent_tokens()->issue({"task-one", "scope", "scoper"});
  ASSERT_TRUE(token);

  // The agent names another stage and no agent role in its address; the token decides.
  SseClient agent(port(), "role=orchestrator&stage=review-run", "Bearer " + *token);
  struct Case {
    std::string tool;
    json arguments;
    json result;
  };
  auto error = [](std::string text) {
    return json{{"content", {{{"text", std::move(text)}, {"type", "text"}}}}, {"isError", true}};
  };
  // Each refusal has one cause of its own: a reserved tool on the agent's own task, a context tool
  // of another stage, then the right tool for a foreign task. The last case has tool and task
  // right and runs. The second message says 'scope', the stage of the token, and not the
  // 'review-run' of the address.
  const std::vector<Case> cases = {
      {"korvane_approve",
       {{"task_id", "task-one"}},
       error("Agent access denied: 'korvane_approve' is reserved for the orchestrating client and is not available "
             "to agent sessions.")},
      {"korvane_get_review_context", json::object(),
       error("Context-tool access denied: 'korvane_get_review_context' is not available to a 'scope' session. Each "
             "agent may only call the context tool mapped to its own stage.")},
      {"korvane_get_stage_context",
       {{"task_id", "task-two"}},
       error("Task access denied: this agent session is bound to task 'task-one' and may not call "
             "'korvane_get_stage_context' for task 'task-two'.")},
      {"korvane_get_stage_context",
       {{"task_id", "task-one"}},
       {{"content", {{{"type", "text"}, {"text", "ran korvane_get_stage_context"}}}}}},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments.dump());
    ASSERT_TRUE(post(agent, ++id, c.tool, c.arguments, "Bearer " + *token));
    const json answer = answer_on(agent);
    EXPECT_EQ(answer["id"], id);
    // Whole results are compared, so a refusal must carry isError and the successful answer must
    // not. The order of keys plays no part in json equality.
    EXPECT_EQ(answer["result"], c.result);
  }

  // The shared token's client runs the orchestrator tool, whatever role it claims.
  SseClient claimed(port(), "role=agent&stage=scope", bearer());
  ASSERT_TRUE(post(claimed, 9, "korvane_approve", {{"task_id", "task-one"}}, bearer()));
  EXPECT_EQ(answer_on(claimed)["result"]["content"][0]["text"], "ran korvane_approve");
}

TEST_F(ServerDispatch, AnAgentStartedForAnotherProjectIsRefusedOnceThatProjectIsClosed) {
  make_task("task-one", "scope");
  ToolTable table;
  table["korvane_get_stage_context"].handler = [](const platform::AppHandlePtr&, const json&) {
    return tool_text_result("ran");
  };
  start(std::move(table));
  agent_tokens::AgentBinding binding{"task-one", "scope", "scoper"};
  // Set before the binding is moved into issue(). The project root is what the refusal further
  // down is measured against.
  binding.project_root = project_.path();
  auto token = server_->agent_tokens()->issue(std::move(binding));
  ASSERT_TRUE(token);
  SseClient agent(port(), "role=agent&stage=scope", "Bearer " + *token);
  const json arguments = {{"task_id", "task-one"}};
  ASSERT_TRUE(post(agent, 1, "korvane_get_stage_context", arguments, "Bearer " + *token));
  EXPECT_EQ(answer_on(agent)["result"]["content"][0]["text"], "ran");

  // The builder opens another project: the agent's calls would land there.
  support::TempFolder other;
  // Session and token stay the same and only the open project changes, so the project has to be
  // compared on every call and not just when the token is issued or the stream opens.
  ASSERT_TRUE(state_->set_repo_path(other.path()));
  ASSERT_TRUE(post(agent, 2, "korvane_get_stage_context", arguments, "Bearer " + *token));
  const json refused = answer_on(agent)["result"];
  EXPECT_EQ(refused["isError"], true);
  EXPECT_EQ(refused["content"][0]["text"], "Project access denied: this agent session was started for the project at " +
                                               project_.path().string() + ", which is no longer the open project.");

  ASSERT_TRUE(state_->set_repo_path(project_.path()));
  // The refusal did not use up the token or end the session: the same pair works again once the
  // project is back.
  ASSERT_TRUE(post(agent, 3, "korvane_get_stage_context", arguments, "Bearer " + *token));
  EXPECT_EQ(answer_on(agent)["result"]["content"][0]["text"], "ran") << "the agent's own project open again";
}

}  // namespace
}  // namespace korvane::mcp::testing
