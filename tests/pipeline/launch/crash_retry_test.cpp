// Stage agents that crash, with the stand-in agent CLI in a real repository
// and korvane's server: each retry is announced with the exit it follows and
// the run's report says so, the last crash fails the stage with its reason,
// and an agent that crashes while it makes the builder's requested changes is
// retried with the change request in its prompt.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "agents/monitors/stage_run_report.h"
#include "commands/tasks/phases/phase_commands.h"
#include "commands/tasks/stages/stage_commands/stage_commands.h"
#include "launch_fixture.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"

namespace korvane::agent_launch::testing {
namespace {

bool prompt_holds(const json& record, std::string_view text) {
  for (const auto& word : record["argv"]) {
    if (word.is_string() && word.get<std::string>().find(text) != std::string::npos) return true;
  }
  return false;
}

struct ChangeRequestCase {
  std::string stage;
  bool phase = false;  // asked of the current implementation phase, not of the stage
};

class CrashRetryTest : public LaunchTest {
 protected:
  void crash_during_change_request(const ChangeRequestCase& c);

  void SetUp() override {
    LaunchTest::SetUp();
    support::change_services(
        *state_, [](app_services::Services& services) { services.session_timings.retry_backoff_second = 10ms; });
    fs::create_directories(root_ / "scripts");
    env("FAKE_CLAUDE_SCRIPTS", (root_ / "scripts").string());
  }

  // The task's next agent waits for `gate`, then ends as a killed CLI does.
  void first_agent_crashes_at(const fs::path& gate) {
    support::write_text(root_ / "scripts" / (std::string(kTask) + ".json"),
                        json{{"steps", {{{"waitForFile", gate.string()}}, {{"exit", 137}}}}}.dump());
  }
};

TEST_F(CrashRetryTest, EachRetryIsAnnouncedAndReportedAndTheLastCrashFailsTheStageWithItsReason) {
  mcp::ServerOptions options;
  options.dispatcher = mcp::app_mcp_dispatcher(app_);
  auto server = mcp::start_app_mcp_server(*state_, std::move(options));
  ASSERT_TRUE(server) << server.error();
  write_state(task_state("implementation"));
  const fs::path first_gate = root_ / "first.crash";
  const fs::path retry_gate = root_ / "retries.crash";
  first_agent_crashes_at(first_gate);
  // Every retry waits for its own gate, then crashes the same way.
  env("FAKE_CLAUDE_STEPS", json::array({{{"waitForFile", retry_gate.string()}}, {{"exit", 137}}}).dump());
  auto report = [&] { return agent_monitors::stage_run_report(*state_, kTask, "implementation", *state_->services()); };

  auto started = launch("implementation");
  ASSERT_TRUE(started) << started.error();
  std::ofstream(first_gate).flush();
  ASSERT_TRUE(support::eventually([&] { return !emitted("pty:retrying").empty(); }));
  const json first_retry = emitted("pty:retrying")[0];
  EXPECT_EQ(first_retry["previousSessionId"], started->session_id);
  EXPECT_EQ(first_retry["retryCount"], 1);
  EXPECT_EQ(first_retry["exitCode"], 137);
  EXPECT_EQ(first_retry["maxRetries"], 2);
  EXPECT_EQ(first_retry["stage"], "implementation");
  const std::string retried = first_retry["sessionId"];
  ASSERT_TRUE(support::eventually([&] { return session(retried) != nullptr; }));
  auto seen = report();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->session_id, retried);
  EXPECT_EQ(seen->retry, (agent_monitors::StageRunRetry{1, 2, 137u}));
  const json shown =
      json::parse(agent_monitors::stage_run_report_json(seen, state_->services()->monitor_timings.stage_run));
  EXPECT_EQ(shown["retry"], (json{{"attempt", 1}, {"of", 2}, {"exitCode", 137}}));

  std::ofstream(retry_gate).flush();
  std::string last;
  ASSERT_TRUE(support::eventually([&] {
    for (const auto& exit : emitted("pty:exit")) last = exit.value("sessionId", "");
    return !last.empty();
  })) << "the last retry's end was never reported";
  ASSERT_EQ(emitted("pty:retrying").size(), 2u);
  EXPECT_EQ(emitted("pty:retrying")[1]["sessionId"], last);
  EXPECT_EQ(emitted("pty:exit")[0]["reason"], "crashed");
  EXPECT_EQ(disk_state().stages->at("implementation").status, records::StageStatus::failed);
  ASSERT_TRUE(support::eventually([&] { return live_sessions() == 0; }));
  seen = report();
  ASSERT_TRUE(seen) << "a stage failed on its agent's crash has no report";
  EXPECT_EQ(seen->session_id, last);
  EXPECT_EQ(seen->state.phase, agent_monitors::StageRunPhase::failed);
  EXPECT_EQ(seen->state.reason.value_or(""), "The agent stopped (exit 137) after 2 retries.");

  // Restarting the stage starts it afresh, and the failure is no longer its report.
  env("FAKE_CLAUDE_STEPS", json::array({{{"waitForever", true}}}).dump());
  auto restarted = launch("implementation");
  ASSERT_TRUE(restarted) << restarted.error();
  seen = report();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->session_id, restarted->session_id);
  EXPECT_NE(seen->state.phase, agent_monitors::StageRunPhase::failed);
  EXPECT_EQ(seen->retry, std::nullopt);
  (*server)->stop();
}

// A stage failed on its agent's last crash and then started again: that start is the
// stage's run, also once none of its sessions is in the manager (a new start of the
// app, a launch that fell through after its start was recorded), so the old crash is
// no longer reported as the stage's failure.
TEST_F(CrashRetryTest, AStageStartedAgainAfterItsFailureNoLongerReportsTheOldCrash) {
  const json crashed = {{"type", "agent_exited"},  {"timestamp", "2026-01-01T00:01:00Z"},
                        {"session_id", "crashed"}, {"exit_code", 137},
                        {"timed_out", false},      {"stage", "implementation"},
                        {"retry_count", 2},        {"reason", "crashed"}};
  const json restarted = {{"type", "stage_agent_started"},
                          {"timestamp", "2026-01-01T00:02:00Z"},
                          {"session_id", "restarted"},
                          {"stage", "implementation"},
                          {"mode", "fresh"}};
  struct Case {
    const char* what;
    std::vector<json> events;
    bool failed;
  };
  const Case cases[] = {{"the last crash", {crashed}, true},
                        {"a restart after the last crash", {crashed, restarted}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto state = task_state("implementation");
    state.stages.emplace();
    (*state.stages)["implementation"].status = records::StageStatus::failed;
    state.events = c.events;
    write_state(state);
    const auto seen = agent_monitors::stage_run_report(*state_, kTask, "implementation", *state_->services());
    EXPECT_EQ(seen.has_value(), c.failed);
    if (seen && c.failed) {
      EXPECT_EQ(seen->session_id, "crashed");
      EXPECT_EQ(seen->state.reason.value_or(""), "The agent stopped (exit 137) after 2 retries.");
    }
  }
}

// The agent of `c.stage` crashes right after the builder asks for changes.
void CrashRetryTest::crash_during_change_request(const ChangeRequestCase& c) {
  auto state = task_state(c.stage);
  state.phase = 1;
  state.total_phases = 2;
  write_state(state);
  support::write_text(folder_ / "task.md",
                      "---\nkorvane:\n  id: " + std::string(kTask) +
                          "\n  type: task\n  status: active\n  stage: " + c.stage +
                          "\n  phase: 1\n  total_phases: 2\n  priority: normal\n  source: null\n  mode: null\n"
                          "  created_by: null\n  assignee: null\n---\n\n# Count characters\n");
  const fs::path record = root_ / (c.stage + ".json");
  const fs::path gate = root_ / (c.stage + ".crash");
  record_into(record);
  first_agent_crashes_at(gate);

  auto started = launch(c.stage);
  ASSERT_TRUE(started) << started.error();
  const auto first = session(started->session_id);
  ASSERT_TRUE(first);
  const json first_record = recorded(record);
  const std::string feedback = "Rename the " + c.stage + " helper to count_chars and keep the old name working";
  EXPECT_FALSE(prompt_holds(first_record, feedback));

  auto asked = c.phase ? commands::tasks::request_phase_changes(app_, *state_, kTask, 1, feedback)
                       : stages::request_changes(app_, kTask, feedback);
  ASSERT_TRUE(asked) << asked.error();
  std::ofstream(gate).flush();

  std::string retried_id;
  ASSERT_TRUE(support::eventually([&] {
    for (const auto& payload : emitted("pty:retrying"))
      if (payload["previousSessionId"] == started->session_id) retried_id = payload["sessionId"];
    return !retried_id.empty();
  })) << "the crashed agent was never retried";
  std::shared_ptr<pty::PtySession> retried;
  ASSERT_TRUE(support::eventually([&] { return (retried = session(retried_id)) != nullptr; }));
  json retry_record;
  ASSERT_TRUE(support::eventually([&] {
    retry_record = recorded(record);
    return retry_record["pid"] == retried->launch().child_pid.value_or(0);
  }));
  EXPECT_TRUE(prompt_holds(retry_record, feedback)) << retry_record["argv"].dump();
  EXPECT_TRUE(prompt_holds(retry_record, "exit 137")) << retry_record["argv"].dump();
  pty::stop_session(*retried);
}

TEST_F(CrashRetryTest, AStageAgentThatCrashesDuringAChangeRequestIsRetriedWithTheRequestInItsPrompt) {
  crash_during_change_request({.stage = "scope", .phase = false});
}

TEST_F(CrashRetryTest, APhaseAgentThatCrashesDuringAChangeRequestIsRetriedWithTheRequestInItsPrompt) {
  crash_during_change_request({.stage = "implementation", .phase = true});
}

}  // namespace
}  // namespace korvane::agent_launch::testing
