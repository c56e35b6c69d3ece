// A review run's agents end to end: a small real git repository, the real MCP
// server with the application's own tools, and review-claude (the agent CLI
// stand-in that plays each lens agent's and the summariser's own steps) first
// on PATH. The monitors poll fast; a test may shorten the lens time limit.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agents/monitors/monitor_timings.h"
#include "pipeline/chat_launch/launch_fixture.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "agents/pty/session_lookup.h"
#include "support/manual_clock.h"
#include "reviews/agents/review_start.h"
#include "reviews/store/review_store.h"
#include "support/test_services.h"

namespace korvane::review_agents::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Three lines of code; the security stand-ins report line 2.
inline constexpr std::string_view kAppSource = "def login(user):\n    log(user.password)\n    return user\n";

class ReviewAgentsTest : public chat_launch::testing::AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    fs::remove(root_ / "bin" / "claude");
    fs::create_symlink(fs::path(support::source_dir()) / "tests" / "reviews" / "agents" / "review-claude",
                       root_ / "bin" / "claude");
    fs::create_directories(scripts_dir());
    env("FAKE_REVIEW_SCRIPTS", scripts_dir().string());
    // Set now, before any thread of the app can start a process: the environment
    // is read by every spawn, so it is never changed while watchers run.
    env("FAKE_CLAUDE_CONTROL", control_file().string());
    auto timings = state_->services()->monitor_timings;
    timings.review_leg_poll = 50ms;
    timings.review_summariser_poll = 50ms;
    support::set_monitor_timings(*state_, timings);
    make_repository();
    fs::create_directories(root_ / "src");
    support::write_text(root_ / "src" / "app.py", std::string(kAppSource));
    git({"add", "src/app.py"});
    git({"commit", "-q", "-m", "app"});
    start_app_mcp();
  }

  void TearDown() override {
    // Whatever a watcher settles from here on may not start another agent: the
    // stand-in reads its control file at each start, where a change of the
    // environment would race the watchers' spawns.
    const fs::path written = control_file().string() + ".tmp";
    support::write_text(written, R"json({"version": "1.0.0 (Claude Code)"})json");
    fs::rename(written, control_file());
    stop_every_session();
    EXPECT_TRUE(support::eventually([&] { return state_->active_review_runs.lock()->empty(); }))
        << "a lens watcher never ended";
    stop_every_session();
    AgentStartTest::TearDown();
  }

  fs::path control_file() const { return root_ / "claude-control.json"; }

  // korvane's MCP server with the application's own tools.
  void start_app_mcp() { start_mcp_server(mcp::app_mcp_dispatcher(app_)); }

  // A lens agent's time limit, counted on `limit_clock_`: it strikes only once
  // the test moves that clock past it.
  void set_leg_limit(std::chrono::milliseconds limit) {
    set_limits_on_limit_clock([&](agent_monitors::MonitorTimings& timings) { timings.review_leg_limit = limit; });
  }
  // How long a dead agent's leg waits for an unreadable runs file, counted on
  // `limit_clock_` too.
  void set_unreadable_grace(std::chrono::milliseconds grace) {
    set_limits_on_limit_clock(
        [&](agent_monitors::MonitorTimings& timings) { timings.review_unreadable_grace = grace; });
  }
  void set_limits_on_limit_clock(const std::function<void(agent_monitors::MonitorTimings&)>& change) {
    auto timings = state_->services()->monitor_timings;
    change(timings);
    support::change_services(*state_, [&](app_services::Services& services) {
      services.monitor_timings = timings;
      services.clock.steady = limit_clock_.reader();
    });
  }
  support::ManualClock limit_clock_;

  fs::path scripts_dir() const { return root_ / "review-scripts"; }
  // The steps the agent of `agent` (a lens, or "summary") plays.
  void script(const std::string& agent, const json& steps) {
    support::write_text(scripts_dir() / (agent + ".json"), steps.dump());
  }
  fs::path record_of(const std::string& agent) const { return scripts_dir() / (agent + ".record.json"); }
  bool launched(const std::string& agent) const { return fs::exists(record_of(agent)); }
  json agent_record(const std::string& agent) {
    EXPECT_TRUE(support::eventually([&] { return launched(agent); })) << agent << " was never launched";
    return launched(agent) ? json::parse(support::read_text(record_of(agent))) : json::object();
  }
  std::vector<std::string> agent_argv(const std::string& agent) {
    return agent_record(agent).value("argv", json::array()).get<std::vector<std::string>>();
  }

  // The steps of a lens agent that does its whole pass: briefing, then
  // (security only) one finding, then the completion of its leg.
  static json lens_pass(bool report_finding) {
    json steps = json::array({tool("korvane_get_review_context", {{"review_id", "{review_id}"}, {"lens", "{lens}"}})});
    if (report_finding)
      steps.push_back(tool(
          "korvane_report_finding",
          {{"review_id", "{review_id}"},
           {"lens", "{lens}"},
           {"severity", "high"},
           {"confidence", "medium"},
           {"locator", {{"file", "src/app.py"}, {"line", 2}, {"symbol", "login"}, {"excerpt", "log(user.password)"}}},
           {"assertion", "The password is written to the log"},
           {"rationale", "Logs leave the machine."}}));
    steps.push_back(tool("korvane_complete_review_run", {{"review_id", "{review_id}"}, {"lens", "{lens}"}}));
    return steps;
  }
  static json tool(const std::string& name, const json& arguments) {
    return {{"toolCall", {{"name", name}, {"arguments", arguments}}}};
  }
  // What the stand-in of `agent` got back from its calls, by tool name, in order.
  std::vector<json> tool_results(const std::string& agent) {
    std::vector<json> results;
    for (const auto& entry : agent_record(agent).value("toolResults", json::array())) results.push_back(entry);
    return results;
  }

  Result<ReviewRunStarted> start(const std::vector<std::string>& lenses,
                                 records::ReviewScope scope = records::ScopePaths{{"src"}},
                                 std::optional<std::string> lens_head = std::nullopt) {
    auto started = start_review_run(app_, *state_, scope, lenses, records::ReviewTrigger::manual, lens_head);
    if (started)
      for (const auto& session : started->sessions) registered(session.session_id);
    return started;
  }

  std::optional<records::Review> run_of(const std::string& id) {
    auto runs = reviews::load_reviews(root_);
    if (!runs) return std::nullopt;
    for (auto& run : *runs)
      if (run.id == id) return run;
    return std::nullopt;
  }
  records::ReviewRunStatus leg_status(const std::string& id, const std::string& lens) {
    for (const auto& leg : run_of(id).value_or(records::Review{}).legs)
      if (leg.lens == lens) return leg.status;
    return records::ReviewRunStatus::cancelled;
  }
  bool has_report(const std::string& id, records::ReviewReportSource source) {
    auto run = run_of(id);
    return run && run->report && run->report->source == source;
  }

  void stop_every_session() {
    std::vector<std::string> ids;
    {
      auto manager = state_->pty_manager.lock();
      for (const auto& [id, session] : manager->sessions()) ids.push_back(id);
    }
    for (const auto& id : ids) {
      auto found = state_->pty_manager.lock()->get_session(id);
      if (found && (*found)->launch().child_pid) spawned_.push_back(*found);
      pty::kill_session_by_id(*state_->pty_manager.lock(), id);
    }
  }

  fs::path checkout() const { return root_ / ".korvane-worktrees" / ".review-base"; }
};

}  // namespace korvane::review_agents::testing
