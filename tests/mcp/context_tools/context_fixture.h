// The agent server over a temporary project, with sessions of every kind:
// agents with their own tokens, sessions that only name their role and stage
// in the address, and the orchestrating client.
#pragma once

#include <string>
#include <vector>

#include "mcp/review_tools/agent_server_fixture.h"
#include "records/task_state/state_json.h"

namespace korvane::mcp::testing {

inline const std::string kStageRefusalEnd =
    "' session. Each agent may only call the context tool mapped to its own stage.";

inline std::string context_refusal(const std::string& tool, const std::string& stage) {
  return "Context-tool access denied: '" + tool + "' is not available to a '" + stage + kStageRefusalEnd;
}

class ContextToolsTest : public AgentServerTest {
 protected:
  // A session opened with the server's own token and `query` as its address.
  void connect_with_query(const std::string& query) {
    agent_token_ = "Bearer " + std::string(kServerToken);
    client_ = std::make_unique<SseClient>(server_->port(), query, agent_token_);
  }

  // The names tools/list shows this session.
  std::vector<std::string> listed_tools() {
    const json request = {{"jsonrpc", "2.0"}, {"id", ++last_id_}, {"method", "tools/list"}, {"params", json::object()}};
    const auto posted = post_message(server_->port(), client_->session_id(), request.dump(), agent_token_);
    EXPECT_EQ(posted.status, 202);
    auto message = client_->next_message();
    std::vector<std::string> names;
    EXPECT_TRUE(message) << "no answer to tools/list";
    if (!message) return names;
    const json answer = json::parse(*message);
    for (const auto& tool : answer["result"]["tools"]) names.push_back(tool["name"]);
    return names;
  }

  // A task of the store on `stage`, with its task.md.
  void make_task(const std::string& id, const std::string& stage) {
    records::StateJson state;
    state.id = id;
    state.status = "active";
    state.stage = stage;
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = state.created_at;
    const auto folder = korvane() / "tasks" / id;
    support::write_text(folder / "state.json", records::serialize_state_json(state));
    support::write_text(folder / "task.md",
                        "---\nkorvane:\n  id: " + id + "\n  stage: " + stage + "\n---\n\n# A task\n");
  }
};

}  // namespace korvane::mcp::testing
