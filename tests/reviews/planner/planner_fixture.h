// A project under the stand-in agent CLI with korvane's MCP server and the
// application's own tools behind it, so that a planner agent's tool calls
// reach the real context and submit tools. Monitor polls are scaled down.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/monitors/monitor_timings.h"
#include "pipeline/chat_launch/launch_fixture.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "agents/pty/session_lookup.h"
#include "reviews/planner/review_planner.h"
#include "reviews/store/review_store.h"
#include "support/test_services.h"

namespace korvane::review_planner::testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

// A fixed plan id, for scripts that must echo it: the stand-in cannot read it from the prompt.
inline constexpr std::string_view kPlanId = "01JQ3PRV7A9KZ2M5N8T4W6XY0B";

class PlannerTest : public chat_launch::testing::AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    auto timings = state_->services()->monitor_timings;
    timings.review_planner_poll = 20ms;
    timings.review_planner_polls = 1000000;  // no limit within a test unless one sets it
    support::set_monitor_timings(*state_, timings);
  }
  void TearDown() override { AgentStartTest::TearDown(); }

  void set_poll_limit(std::uint32_t polls) {
    agent_monitors::MonitorTimings timings = state_->services()->monitor_timings;
    timings.review_planner_polls = polls;
    support::set_monitor_timings(*state_, timings);
  }

  // korvane's MCP server with every tool of the application.
  void serve_app_tools() { start_mcp_server(mcp::app_mcp_dispatcher(app_)); }

  Result<ReviewPlannerStarted> start(std::string_view text, PlannerStartSteps steps = {}) {
    auto started = start_review_planner(app_, *state_, text, steps);
    if (started) registered(started->session_id);
    return started;
  }
  // A start whose plan id is kPlanId.
  Result<ReviewPlannerStarted> start_fixed(std::string_view text) {
    return start(text, {.new_plan_id = [] { return std::string(kPlanId); }, .start_watch = {}});
  }

  void stop(const std::string& session_id) { pty::kill_session_by_id(*state_->pty_manager.lock(), session_id); }
  bool live(const std::string& session_id) {
    auto found = state_->pty_manager.lock()->get_session(session_id);
    return found && (*found)->state() == pty::SessionState::live;
  }
  bool in_submitted_set(std::string_view plan_id) {
    return state_->submitted_review_plans.lock()->contains(std::string(plan_id));
  }

  std::vector<json> plan_events() { return emitted("korvane:review-plan-changed"); }
  // The payloads as sent, to check their key order.
  std::vector<std::string> emitted_texts() {
    shell_->run_pending();
    std::vector<std::string> texts;
    for (const auto& emit : shell_->emits())
      if (emit.event == "korvane:review-plan-changed") texts.push_back(emit.payload_json);
    return texts;
  }
  // The events once there are `count` of them.
  std::vector<json> plan_events(std::size_t count) {
    EXPECT_TRUE(support::eventually([&] { return plan_events().size() >= count; })) << plan_events().size();
    return plan_events();
  }

  // The plan a script submits for kPlanId.
  static json plan(json scope, json lenses) {
    return {{"planId", kPlanId},
            {"scope", std::move(scope)},
            {"lenses", std::move(lenses)},
            {"restatement", "Check the login code for security problems."}};
  }
  static json tool_call(std::string name, json arguments = json::object()) {
    return {{"toolCall", {{"name", std::move(name)}, {"arguments", std::move(arguments)}}}};
  }
  // The text and error flag of the stand-in's tool results, in call order.
  std::vector<std::pair<std::string, bool>> tool_results() {
    std::vector<std::pair<std::string, bool>> results;
    const json recorded = record();
    for (const json& entry : recorded["toolResults"]) {
      const json& result = entry["result"];
      if (result.contains("error")) {
        results.emplace_back("(call failed) " + result["error"].get<std::string>(), true);
        continue;
      }
      results.emplace_back(result["content"][0].value("text", ""), result.value("isError", false));
    }
    return results;
  }

  void write_taxonomy(const std::string& text) {
    support::write_text(reviews::reviews_folder(root_) / "taxonomy.json", text);
  }
};

}  // namespace korvane::review_planner::testing
