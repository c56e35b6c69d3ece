// The starter-task suggester with the stand-in agent CLI: the print-mode run in
// the main checkout, one run per process, the proposals file taken in once the
// run is over, "failed" when it leaves none, the sign-in refusal, the busy
// slots, and the monitor's time limit.
#include "pipeline/chat_launch/task_suggester.h"

#include "agents/docs/agent_model.h"
#include "pipeline/chat_launch/suggested_tasks_reading.h"
#include "pipeline/chat_launch/suggestion_monitor.h"
#include "launch_fixture.h"
#include "agents/pty/session_lookup.h"
#include "support/test_services.h"

namespace korvane::chat_launch {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::AgentStartTest;

SigninVerdict signed_in(const fs::path&) { return {true, "signed in"}; }

class TaskSuggester : public AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    // The long limit keeps the monitor from ending a run that a test holds open; the short poll
    // lets the end of a session show up quickly.
    set_suggestion_timings({.poll = 20ms, .limit = 10min});
  }
  void TearDown() override {
    // A monitor still watching would outlive the project.
    EXPECT_TRUE(support::eventually([] { return SuggesterRun::claim().has_value(); }));
    AgentStartTest::TearDown();
  }

  void set_suggestion_timings(SuggestionMonitorTimings timings) {
    support::change_services(*state_, [&](app_services::Services& services) { services.suggestion_timings = timings; });
  }

  // Only a started run has a session id to register; a refusal goes back to the caller unchanged.
  Result<std::string> suggest(const SigninProbe& probe = signed_in) {
    auto started = suggest_starter_tasks(app_, *state_, probe);
    if (started) {
      ++started_runs_;
      registered(*started);
    }
    return started;
  }

  std::vector<json> events() { return emitted("korvane:task-suggestions-changed"); }
  // Counts each event whose status is not "running", so a refused sign-in counts as well as a run
  // that ended.
  std::size_t finished() {
    std::size_t count = 0;
    for (const auto& event : events()) count += event["status"] != "running";
    return count;
  }
  // The latest "completed" or "failed" event, once there are `count` of them.
  json outcome(std::size_t count) {
    // A timeout is recorded as a failure but does not stop the function, which then returns the
    // last finished event so far, or null when there is none.
    EXPECT_TRUE(support::eventually([&] { return finished() >= count; }));
    json last;
    for (const auto& event : events())
      if (event["status"] != "running") last = event;
    return last;
  }
  void stop(const std::string& session_id) { pty::kill_session_by_id(*state_->pty_manager.lock(), session_id); }

  fs::path proposals_file() const { return suggested_tasks_file(root_ / ".korvane"); }

  std::size_t started_runs_ = 0;
};

TEST_F(TaskSuggester, OneRunAtATimeItsProposalsTakenInWhenTheRunIsOver) {
  // The agent stays alive until the test stops it, so the run cannot end before the checks made
  // while it is in progress.
  steps(json::array({{{"waitForever", true}}}));
  auto first = suggest();
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], (json{{"status", "running"}}));

  const auto args = argv();
  EXPECT_EQ(args.at(0), "-p");
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(args, "--max-turns"), "200");
  EXPECT_FALSE(has(args, "--disallowedTools"));
  // The expected model and effort come from the agent's own document, with the same fallbacks, so
  // an edit to that document does not break the test.
  const auto model = agent_docs::extract_agent_model("task-suggester");
  EXPECT_EQ(option(args, "--model"), model.model.value_or("sonnet"));
  EXPECT_EQ(option(args, "--effort"), model.effort.value_or("medium"));
  EXPECT_NE(args.at(3).find("`korvane_get_task_suggestions_context`"), std::string::npos) << args.at(3);
  EXPECT_EQ(fs::path(record()["cwd"].get<std::string>()), root_);

  auto second = suggest();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "A task suggestion run is already in progress");
  // The refused second call adds no event; the one present is still the first run's "running".
  EXPECT_EQ(events().size(), 1u);

  // Written while the agent runs; nothing is read before its session is over.
  support::write_text(proposals_file(), R"({"tasks": [
    {"title": "Add a health check", "brief": "A /health route.\nOps can probe it.", "type": "task", "area": "src/server.cpp"},
    {"title": "Tidy the profile", "brief": "x", "area": "./.korvane/project.md"},
    {"title": "  Retry uploads ", "brief": " Retry on 503. ", "type": "  "},
    {"title": "Fix the flaky test", "brief": "y", "type": "bug", "area": "  "},
    {"title": "A fourth usable one", "brief": "z"}
  ]})");
  std::this_thread::sleep_for(100ms);  // several polls of the monitor
  // At a poll every 20 ms, the 100 ms pause covers about five polls. A monitor that took the file
  // as soon as it appeared would have removed it by now.
  EXPECT_TRUE(fs::exists(proposals_file()));
  EXPECT_EQ(finished(), 0u);

  stop(*first);
  const json done = outcome(1);
  // Five entries become three. The one whose area lies in .korvane is dropped, "  Retry uploads "
  // is trimmed and its blank type becomes "task", the blank area of the bug is left out, and the
  // fourth usable entry exceeds the limit of three.
  EXPECT_EQ(done, json::parse(R"({"status": "completed", "proposals": [
    {"title": "Add a health check", "brief": "A /health route.\nOps can probe it.", "type": "task", "area": "src/server.cpp"},
    {"title": "Retry uploads", "brief": "Retry on 503.", "type": "task"},
    {"title": "Fix the flaky test", "brief": "y", "type": "bug"}
  ]})"));
  // The file has to go with the run, or the next run, which writes nothing, would report these
  // proposals as its own.
  EXPECT_FALSE(fs::exists(proposals_file()));

  // The run is over, so another may start; its agent writes nothing: "failed".
  env("FAKE_CLAUDE_STEPS", std::nullopt);
  auto third = suggest();
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(outcome(2), (json{{"status", "failed"}, {"error", "No task suggestions were produced"}}));
}

TEST_F(TaskSuggester, AnUnconfirmedSignInFailsTheRunBeforeAnyAgentStarts) {
  auto refused = suggest([this](const fs::path& root) {
    EXPECT_EQ(root, root_);
    return SigninVerdict{false, "claude -p ping did not return within 60 seconds"};
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "SIGNIN_UNCONFIRMED: sign-in not confirmed (claude -p ping did not return within 60 seconds)");
  // No "running" event comes before the failure. The caller gets the probe's full reason, the
  // event only a short text.
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], (json{{"status", "failed"}, {"error", "Sign-in not confirmed"}}));
  EXPECT_FALSE(recorded());

  // The refused run holds nothing: the next one starts.
  auto started = suggest();
  ASSERT_TRUE(started) << started.error();
  // The refusal already counts as one finished event, so the end of this run is the second.
  outcome(2);
}

TEST_F(TaskSuggester, BusySlotsRefuseWithoutAnEvent) {
  set_session_cap(2);
  add_session("s-1", "implementation");
  add_session("s-2", "chat", "c1");
  auto refused = suggest();
  ASSERT_FALSE(refused);
  // Both sessions count towards the cap although their kinds differ, which gives 2/2.
  EXPECT_EQ(refused.error(), "All agent slots busy (2/2). Retry later.");
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(recorded());

  pty::kill_session_by_id(*state_->pty_manager.lock(), "s-2");
  auto started = suggest();
  ASSERT_TRUE(started) << started.error();
  outcome(1);
}

TEST_F(TaskSuggester, ASpawnThatFailsSendsNoEventAndHoldsNothing) {
  env("FAKE_CLAUDE_VERSION", "2.1.97 (Claude Code)");
  auto refused = suggest();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("is too old for korvane"), std::string::npos) << refused.error();
  // An empty list also shows that "running" is not announced for an agent that failed to start.
  EXPECT_TRUE(events().empty());

  env("FAKE_CLAUDE_VERSION", std::nullopt);
  auto started = suggest();
  ASSERT_TRUE(started) << started.error();
  outcome(1);
}

TEST_F(TaskSuggester, ARunPastTheTimeLimitIsStoppedAndReportedFailed) {
  // The agent never ends by itself here, so only the 300 ms limit, about 15 polls, can finish the
  // run.
  set_suggestion_timings({.poll = 20ms, .limit = 300ms});
  steps(json::array({{{"waitForever", true}}}));
  auto started = suggest();
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(outcome(1), (json{{"status", "failed"}, {"error", "No task suggestions were produced"}}));
  auto session = state_->pty_manager.lock()->get_session(*started);
  // The session may be gone from the manager or still listed but no longer live. This is checked
  // without waiting, so the stop must take effect before the failure is reported.
  EXPECT_TRUE(!session || (*session)->state() != pty::SessionState::live);
}

}  // namespace
}  // namespace korvane::chat_launch
