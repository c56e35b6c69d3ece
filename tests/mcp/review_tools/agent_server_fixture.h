// The application's own dispatcher behind the real MCP server on loopback,
// over a temporary project: each test connects as an agent of a given kind
// with its own token and calls tools as that agent does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/tokens/agent_tokens.h"
#include "mcp/server/mcp_server.h"
#include "mcp/raw_http.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::mcp::testing {

using nlohmann::json;

inline constexpr std::string_view kServerToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// What a tool call answered: its text and whether it was an error.
struct ToolAnswer {
  std::string text;
  bool is_error = false;
  bool operator==(const ToolAnswer&) const = default;
};

inline ToolAnswer ok(std::string text) { return {std::move(text), false}; }
inline ToolAnswer error(std::string text) { return {std::move(text), true}; }

inline void PrintTo(const ToolAnswer& answer, std::ostream* out) {
  *out << (answer.is_error ? "error: " : "ok: ") << answer.text;
}

class AgentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A settled run starts its summariser: the stand-in agent CLI answers it and
    // ends, so no agent of the machine's own is ever started here.
    std::filesystem::create_directories(tools_.path() / "bin");
    std::filesystem::create_symlink(std::filesystem::path(support::source_dir()) / "tests" / "tools" / "fake-claude",
                                    tools_.path() / "bin" / "claude");
    path_ = std::make_unique<support::ScopedEnv>("PATH", (tools_.path() / "bin").string() + ":" + std::getenv("PATH"));
    steps_ = std::make_unique<support::ScopedEnv>("FAKE_CLAUDE_STEPS", std::nullopt);
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(project_.path()));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    ServerOptions options;
    options.token = std::string(kServerToken);
    options.dispatcher = app_mcp_dispatcher(shell_);
    auto started = McpServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }
  // As at the application's exit, a call still waiting is closed while the
  // server runs; the front-end emits still queued then run, since each holds
  // the shell and, through it, the state.
  void TearDown() override {
    if (state_) state_->close_pending_requests();
    if (server_) server_->stop();
    if (shell_) shell_->run_pending();
  }

  // Connects as an agent of `stage` (a stage name or an agent kind) with its own token.
  void connect_as(std::string stage, std::optional<std::string> task_id = std::nullopt, std::string role = "agent") {
    auto token = server_->agent_tokens()->issue({std::move(task_id), stage, std::move(role)});
    ASSERT_TRUE(token) << token.error();
    agent_token_ = "Bearer " + *token;
    client_ = std::make_unique<SseClient>(server_->port(), "role=agent&stage=" + stage, agent_token_);
  }

  // Connects as the agent a launcher binds so, with its own token.
  void connect_bound(agent_tokens::AgentBinding binding) {
    const std::string query = binding.stage ? "role=agent&stage=" + *binding.stage : "role=agent";
    auto token = server_->agent_tokens()->issue(std::move(binding));
    ASSERT_TRUE(token) << token.error();
    agent_token_ = "Bearer " + *token;
    client_ = std::make_unique<SseClient>(server_->port(), query, agent_token_);
  }

  // Connects as an orchestrating client: the server's own token, no agent role.
  void connect_as_orchestrator() {
    agent_token_ = "Bearer " + std::string(kServerToken);
    client_ = std::make_unique<SseClient>(server_->port(), "", agent_token_);
  }

  // One tools/call on the agent's session, answered on its stream.
  ToolAnswer call(std::string_view tool, const json& arguments) {
    const json request = {{"jsonrpc", "2.0"},
                          {"id", ++last_id_},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", arguments}}}};
    const auto posted = post_message(server_->port(), client_->session_id(), request.dump(), agent_token_);
    if (posted.status != 202) return error("(post refused with status " + std::to_string(posted.status) + ")");
    auto message = client_->next_message();
    if (!message) return error("(no answer)");
    const json answer = json::parse(*message);
    if (answer.value("id", -1) != last_id_) return error("(answer to another call) " + *message);
    if (!answer.contains("result")) return error("(rpc error) " + *message);
    const json& result = answer["result"];
    return {result["content"][0].value("text", ""), result.value("isError", false)};
  }

  // The front-end events emitted so far, delivered on the test (main) thread.
  std::vector<platform::HeadlessShell::Emit> events() {
    shell_->run_pending();
    return shell_->emits();
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& emit : events()) names.push_back(emit.event);
    return names;
  }

  std::filesystem::path korvane() const { return project_.path() / ".korvane"; }

  support::TempFolder tools_;
  std::unique_ptr<support::ScopedEnv> path_;
  std::unique_ptr<support::ScopedEnv> steps_;
  support::TempFolder project_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  std::shared_ptr<McpServer> server_;
  std::unique_ptr<SseClient> client_;
  std::string agent_token_;
  int last_id_ = 0;
};

}  // namespace korvane::mcp::testing
