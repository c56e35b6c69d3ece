// A project with the application over it, the stand-in agent CLI on PATH and
// the application's own MCP tools on loopback, so a stand-in extractor fetches
// its real context and writes its files. The monitor timings are scaled down
// and the time limits count on a clock the test moves.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/cli/signin_probe.h"
#include "agents/monitors/monitor_timings.h"
#include "pipeline/chat_launch/launch_fixture.h"
#include "store/config/project_scaffold.h"
#include "knowledge/extraction_runs/status_files.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "knowledge/project_knowledge/project_profile.h"
#include "records/extraction/extraction_status.h"
#include "support/manual_clock.h"
#include "support/test_services.h"

namespace korvane::extraction_runs::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

inline agent_cli::ClaudeSigninStatus signed_in(const fs::path&) { return {true, "ok", std::nullopt}; }
inline agent_cli::ClaudeSigninStatus signed_out(const fs::path&) { return {false, "unauthenticated", std::nullopt}; }

class ExtractionTest : public chat_launch::testing::AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    auto timings = state_->services()->monitor_timings;
    timings.extraction_poll = 20ms;
    // Counted on `limit_clock_`, which stands still: the budget strikes only when a case
    // spends it on purpose, never because a loaded machine started the stand-in CLI slowly.
    timings.ops_rules_limit = 8s;
    timings.curator_poll = 20ms;
    // The set-up waiter counts polls, not time: two minutes of them, so that only a scan
    // that never ends outlasts them, however slowly the stand-ins run.
    timings.setup_wait_poll = 10ms;
    timings.setup_wait_polls = 12000;
    support::change_services(*state_, [&](app_services::Services& services) {
      services.monitor_timings = timings;
      services.clock.steady = limit_clock_.reader();
    });
  }
  void TearDown() override { AgentStartTest::TearDown(); }

  // The .korvane folder as the scaffolding leaves it (default profile, design templates).
  // The .korvane folder as initialisation leaves it: scaffolded, with the default profile.
  void scaffold() {
    auto made = config::scaffold_korvane_dir(korvane());
    ASSERT_TRUE(made) << made.error();
    support::write_text(korvane() / "project.md", project_knowledge::default_project_profile_markdown({}));
  }
  // The MCP server with the application's real tool handlers.
  void serve_real_tools() { start_mcp_server(mcp::app_mcp_dispatcher(app_)); }

  // Moves the limit clock past the operational-rules budget until `ended` holds.
  bool spend_the_budget_until(const std::function<bool()>& ended) {
    return limit_clock_.advance_until(ended, state_->services()->monitor_timings.ops_rules_limit + 1s);
  }
  support::ManualClock limit_clock_;

  fs::path korvane() const { return root_ / ".korvane"; }
  std::vector<json> events(std::string_view name) { return emitted(name); }

  // A step that writes `text` into the project.
  static json write_file(const std::string& path, const std::string& text) {
    return {{"writeFile", {{"path", path}, {"text", text}}}};
  }
  static json tool_call(const std::string& name) { return {{"toolCall", {{"name", name}}}}; }
};

}  // namespace korvane::extraction_runs::testing
