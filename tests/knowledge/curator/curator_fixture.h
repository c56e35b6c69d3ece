// A project with the application over it, the stand-in agent CLI on PATH and
// the application's own MCP tools on loopback, so a stand-in curator fetches
// its real context and submits a real taxonomy. The curator timings are scaled
// down and put back after each test; the grace after a submission counts on a
// clock the test moves, so a slow agent is never stopped before it ends itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/monitors/monitor_timings.h"
#include "pipeline/chat_launch/launch_fixture.h"
#include "knowledge/curator/curator_launch.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "records/review/curator_status.h"
#include "reviews/store/curator_status_file.h"
#include "support/manual_clock.h"
#include "support/test_services.h"

namespace korvane::curator::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

inline agent_cli::ClaudeSigninStatus signed_in(const fs::path&) { return {true, "ok", std::nullopt}; }

class CuratorTest : public chat_launch::testing::AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    auto timings = state_->services()->monitor_timings;
    timings.curator_poll = 20ms;
    timings.curator_grace = 300ms;
    timings.curator_open_delay = 10ms;
    timings.setup_wait_poll = 10ms;
    timings.setup_wait_polls = 30;
    support::change_services(*state_, [&](app_services::Services& services) {
      services.monitor_timings = timings;
      services.clock.steady = grace_clock_.reader();
    });
    support::write_text(root_ / ".korvane" / "project.md", "# Project\n\nA small test project.\n");
  }
  void TearDown() override { AgentStartTest::TearDown(); }

  // What the curator's grace counts on: it stands still until a test moves it.
  support::ManualClock grace_clock_;

  // The MCP server with the application's real tool handlers.
  void serve_real_tools() { start_mcp_server(mcp::app_mcp_dispatcher(app_)); }

  Result<std::string> start(const CuratorSigninProbe& probe = signed_in) {
    auto started = run_matrix_curator(app_, *state_, probe);
    if (started) registered(*started);
    return started;
  }

  fs::path korvane() const { return root_ / ".korvane"; }
  records::CuratorStatus status() const { return reviews::load_curator_status(korvane()); }
  void write_status(const records::CuratorStatus& status) {
    ASSERT_TRUE(reviews::write_curator_status(korvane(), status));
  }
  // The status once it is no longer "running".
  records::CuratorStatus settled() {
    EXPECT_TRUE(support::eventually([&] { return status().status != records::kCuratorRunning; }));
    return status();
  }
  std::vector<json> curator_events() { return emitted("korvane:curator-status-changed"); }

  static json submit_one_area() {
    return {{"toolCall",
             {{"name", "korvane_submit_taxonomy"},
              {"arguments", {{"areas", json::array({{{"key", "core"}, {"name", "Core"}, {"paths", {"src"}}}})}}}}}};
  }
  static json fetch_context() { return {{"toolCall", {{"name", "korvane_get_curator_context"}}}}; }
};

}  // namespace korvane::curator::testing
