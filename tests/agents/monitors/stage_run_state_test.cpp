// Where a stage's run stands: the classification over a table of activities
// on a clock the test sets, and the real road from the stand-in agent's calls
// of korvane's MCP server to the report the stage page reads, with the limits
// struck by moving the clock rather than by waiting.
#include <chrono>
#include <string>
#include <vector>

#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/stage_run_report.h"
#include "agents/monitors/stage_run_state.h"
#include "agents/monitors/session_watch.h"
#include "agents/monitors/watched_launch.h"
#include "pipeline/chat_launch/launch_fixture.h"
#include "support/test_services.h"

namespace korvane::agent_monitors {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using agent_tokens::ActivityTime;
using agent_tokens::AgentActivity;
using chat_launch::testing::AgentStartTest;

// A fixed moment, 20000 days after the clock's epoch. Every time in the table is an offset from
// it, so no real clock takes part.
const ActivityTime kStart = ActivityTime(std::chrono::hours(24 * 20000));
// Reaching a limit is enough: 180 s without a call is already no_first_call, and 600 s of quiet is
// already idle.
const StageRunLimits kLimits{.first_call_limit = 3min, .idle_limit = 10min};

struct Case {
  const char* what;
  // Calls noted before the clock is read: tool, offset from the start, error ("" for none); an
  // offset below zero means "begun and still unanswered" at minus that offset.
  std::vector<std::tuple<std::string, std::chrono::seconds, std::string>> calls;
  bool live;
  std::chrono::seconds now;  // after the start
  StageRunPhase phase;
  // Whole minutes, rounded down, since the last activity: a call answered at 60 s and read at 700
  // s gives 640 s, so 10. Without a call it counts from the start, and for an unanswered call from
  // its beginning.
  std::int64_t quiet_minutes;
  const char* reason;  // "" for none
};

TEST(StageRunClassification, EachActivityHasTheStateThePageShows) {
  // The order of the decisions shows in the rows. An unanswered call keeps the run from going
  // idle, and a waiting tool makes it waiting_for_builder. A failed last call gives its reason at
  // once but becomes the phase only after the idle limit or the session's end; a later good call
  // clears it. A clock set back gives 0 minutes, never a negative number.
  const std::vector<Case> cases = {
      {"just started", {}, true, 60s, StageRunPhase::started, 1, ""},
      {"no call at the first-call limit", {}, true, 180s, StageRunPhase::no_first_call, 3, ""},
      {"a call a minute ago", {{"korvane_report_progress", 120s, ""}}, true, 180s, StageRunPhase::working, 1, ""},
      {"quiet for the idle limit", {{"korvane_report_progress", 60s, ""}}, true, 660s, StageRunPhase::idle, 10, ""},
      {"a waiting tool holds the call for an hour",
       {{"korvane_request_approval", -60s, ""}},
       true,
       3660s,
       StageRunPhase::waiting_for_builder,
       60,
       ""},
      {"the client's prefix on a waiting tool",
       {{"mcp__korvane__korvane_request_approval", -60s, ""}},
       true,
       3660s,
       StageRunPhase::waiting_for_builder,
       60,
       ""},
      {"a long call of another tool is work",
       {{"korvane_get_stage_context", -60s, ""}},
       true,
       3660s,
       StageRunPhase::working,
       60,
       ""},
      {"a failed call, then quiet past the limit",
       {{"korvane_complete_release", 60s, "gh pr create failed: no remote"}},
       true,
       700s,
       StageRunPhase::failed,
       10,
       "korvane_complete_release: gh pr create failed: no remote"},
      {"a failed call the agent is still acting on",
       {{"korvane_complete_release", 60s, "no remote"}},
       true,
       120s,
       StageRunPhase::working,
       1,
       "korvane_complete_release: no remote"},
      {"a failed call, then a good one",
       {{"korvane_update_scope", 60s, "bad"}, {"korvane_update_scope", 70s, ""}},
       true,
       700s,
       StageRunPhase::idle,
       10,
       ""},
      {"ended after a failed call",
       {{"korvane_complete_release", 60s, "no remote"}},
       false,
       70s,
       StageRunPhase::failed,
       0,
       "korvane_complete_release: no remote"},
      {"ended after good calls", {{"korvane_request_review", 60s, ""}}, false, 70s, StageRunPhase::ended, 0, ""},
      {"a clock set back", {{"korvane_request_review", 60s, ""}}, true, 30s, StageRunPhase::working, 0, ""},
  };
  for (const Case& row : cases) {
    AgentActivity activity(kStart);
    for (const auto& [tool, offset, error] : row.calls) {
      if (offset < 0s) {
        // Subtracting the negative offset lands after the start: -60 s begins the call at start +
        // 60 s. With no call_ended it stays open.
        activity.call_began(tool, kStart - offset);
        continue;
      }
      // The offset is the moment of the answer, so the call itself begins one second earlier.
      activity.call_began(tool, kStart + offset - 1s);
      activity.call_ended(tool, kStart + offset, error.empty() ? std::nullopt : std::optional<std::string>(error));
    }
    const StageRunState state = classify_stage_run(activity.snapshot(), row.live, kStart + row.now, kLimits);
    // The phases are compared as words so that a failing row prints names a reader knows.
    EXPECT_EQ(stage_run_phase_word(state.phase), stage_run_phase_word(row.phase)) << row.what;
    EXPECT_EQ(state.quiet_minutes, row.quiet_minutes) << row.what;
    EXPECT_EQ(state.reason.value_or(""), row.reason) << row.what;
    if (!row.calls.empty()) {
      // The tool is kept under the name it was called by. In the prefixed row the prefix does not
      // hinder the classification, yet last_tool still carries it.
      EXPECT_EQ(state.last_tool.value_or(""), std::get<0>(row.calls.back())) << row.what;
    }
  }
}

TEST(StageRunClassification, OverlappingCallsStayOpenUntilTheLastAnswer) {
  AgentActivity activity(kStart);
  activity.call_began("korvane_request_approval", kStart + 1s);
  activity.call_began("korvane_report_progress", kStart + 2s);
  // The call that began second is answered first. Its answer must not close the approval, which is
  // still waiting.
  activity.call_ended("korvane_report_progress", kStart + 3s, std::nullopt);
  auto snapshot = activity.snapshot();
  EXPECT_TRUE(snapshot.open_call.has_value()) << "the approval is still unanswered";
  // Both calls count although only one has been answered, so the number goes up when a call
  // begins.
  EXPECT_EQ(snapshot.calls, 2u);
  activity.call_ended("korvane_request_approval", kStart + 4s, std::nullopt);
  snapshot = activity.snapshot();
  EXPECT_FALSE(snapshot.open_call.has_value());
  ASSERT_TRUE(snapshot.last_call.has_value());
  // The last call is the one answered last, not the one begun last.
  EXPECT_EQ(snapshot.last_call->tool, "korvane_request_approval");
}

// The stand-in agent CLI started as a stage agent against korvane's MCP server
// (the echo tools), on a wall clock the test moves.
class StageRunReportTest : public AgentStartTest {
 protected:
  void SetUp() override {
    // The base fixture must run first: it provides the state_ that the server and the changed
    // services below are attached to.
    AgentStartTest::SetUp();
    start_mcp_server();
    support::change_services(*state_, [this](app_services::Services& services) {
      services.monitor_timings.stage_run = kLimits;
      // The clock is real time plus moved_, so time still passes on its own. Checks after a move
      // can rely only on a limit having been passed, not on an exact number of minutes.
      services.clock.system = [this] { return std::chrono::system_clock::now() + moved_; };
    });
  }
  void TearDown() override {
    // The stand-ins wait for ever: each is stopped, as a reap stops a settled run.
    for (const auto& id : launched_) reap_session(*state_, id, "test");
    AgentStartTest::TearDown();
  }

  pty::StageSpawnParams stage_params() const {
    pty::StageSpawnParams params;
    params.cwd = root_;
    params.task_id = "task-runs";
    params.stage = "implementation";
    params.prompt = "work";
    params.permission_mode = "bypassPermissions";
    // The binding names the same task and stage that report() asks for.
    params.mcp_binding = agent_tokens::AgentBinding{"task-runs", "implementation", "stage"};
    return params;
  }

  std::string launch(const json& agent_steps) {
    steps(agent_steps);
    // The callback reports success without starting a monitor: the report is drawn from the
    // session and its recorded activity, so these tests need none.
    auto launched =
        launch_watched_agent(app_, *state_, stage_params(), [](const std::string&) { return Result<void>{}; });
    EXPECT_TRUE(launched) << launched.error();
    // An ASSERT cannot be used in a function that returns a value, so a failed launch gives an
    // empty id and the callers assert that it is not empty.
    if (!launched) return {};
    registered(*launched);
    launched_.push_back(*launched);
    return *launched;
  }

  std::optional<StageRunReport> report() {
    return stage_run_report(*state_, "task-runs", "implementation", *state_->services());
  }
  std::size_t answered_calls() { return recorded() ? record().value("toolResults", json::array()).size() : 0; }

  std::chrono::seconds moved_{0};
  std::vector<std::string> launched_;
};

TEST_F(StageRunReportTest, AnAgentThatNeverCallsKorvaneIsSeenAtTheFirstCallLimit) {
  const std::string session = launch(json::array({{{"waitForever", true}}}));
  ASSERT_FALSE(session.empty());
  auto seen = report();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->session_id, session);
  EXPECT_EQ(seen->state.phase, StageRunPhase::started);

  // The limit is crossed by moving the clock; the agent has done nothing in between.
  moved_ = 3min + 1s;
  seen = report();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->state.phase, StageRunPhase::no_first_call);
  const json shown = json::parse(stage_run_report_json(seen, kLimits));
  EXPECT_EQ(shown["state"], "no_first_call");
  // The member is there with the value null rather than left out, so the page can read it without
  // checking for it first.
  EXPECT_EQ(shown["lastTool"], nullptr);
  EXPECT_EQ(shown["firstCallLimitMinutes"], 3);
  EXPECT_EQ(shown["toolsListed"], false);
  EXPECT_EQ(stage_run_report(*state_, "task-runs", "review", *state_->services()), std::nullopt)
      << "another stage of the task has no run";
}

TEST_F(StageRunReportTest, AnAgentThatListedKorvanesToolsAndCallsNoneSaysItHasThem) {
  const std::string session = launch(json::array({{{"listTools", true}}, {{"waitForever", true}}}));
  ASSERT_FALSE(session.empty());
  // The listing arrives through the server while the test runs on, so the clock may be moved only
  // after it has been noted.
  ASSERT_TRUE(support::eventually([&] {
    auto seen = report();
    return seen && seen->state.tools_listed;
  })) << "the listing reaches the session's activity";
  moved_ = 3min + 1s;
  const auto seen = report();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->state.phase, StageRunPhase::no_first_call) << "a listing is not a call";
  EXPECT_EQ(json::parse(stage_run_report_json(seen, kLimits))["toolsListed"], true);
}

TEST_F(StageRunReportTest, TheLastCallIsRecordedAndAFailureThenQuietIsTheRunsFailure) {
  const json call_echo = {{"toolCall", {{"name", "echo"}, {"arguments", json::object()}}}};
  const json call_fail = {{"toolCall", {{"name", "fail"}, {"arguments", json::object()}}}};
  const std::string session = launch(json::array({call_echo, call_fail, {{"waitForever", true}}}));
  ASSERT_FALSE(session.empty());
  // Both answers must be in before the report is read, otherwise the last tool could still be
  // "echo".
  ASSERT_TRUE(support::eventually([&] { return answered_calls() == 2; })) << record().dump();

  auto seen = report();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->state.phase, StageRunPhase::working) << "the failure is a moment old";
  EXPECT_EQ(seen->state.last_tool.value_or(""), "fail");
  // The reason is the tool's name, a colon and the error it answered with.
  EXPECT_EQ(seen->state.reason.value_or(""), "fail: boom");
  const json shown = json::parse(stage_run_report_json(seen, kLimits));
  EXPECT_TRUE(shown["lastCallAt"].is_string()) << shown.dump();

  // Eleven minutes exceed the idle limit of ten, which turns the same failure from a note on a
  // working run into the run's phase.
  moved_ = 11min;
  seen = report();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->state.phase, StageRunPhase::failed);
  EXPECT_GE(seen->state.quiet_minutes, 10);
  EXPECT_EQ(json::parse(stage_run_report_json(seen, kLimits))["reason"], "fail: boom");
}

TEST_F(StageRunReportTest, AQuietAgentAfterGoodCallsIsIdleAndTheNoReportIsNull) {
  // Nothing has been launched yet, so there is no report, and the page gets a JSON null rather
  // than an empty object.
  EXPECT_EQ(stage_run_report_json(report(), kLimits), "null");
  const json call_echo = {{"toolCall", {{"name", "echo"}, {"arguments", json::object()}}}};
  ASSERT_FALSE(launch(json::array({call_echo, {{"waitForever", true}}})).empty());
  ASSERT_TRUE(support::eventually([&] { return answered_calls() == 1; })) << record().dump();
  // The last call was good, so the same kind of quiet that gives failed after an error gives idle
  // here.
  moved_ = 10min + 1s;
  const auto seen = report();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->state.phase, StageRunPhase::idle);
  EXPECT_EQ(json::parse(stage_run_report_json(seen, kLimits))["idleLimitMinutes"], 10);
}

// A retry or a restart leaves the stage with more than one session for a
// while: the newest of the live ones is the stage's run, also when they
// started within the same second.
TEST_F(StageRunReportTest, OfEquallyLiveSessionsTheNewestIsTheStagesRun) {
  const std::string older = launch(json::array({{{"waitForever", true}}}));
  const std::string newer = launch(json::array({{{"waitForever", true}}}));
  ASSERT_FALSE(older.empty());
  ASSERT_FALSE(newer.empty());
  auto seen = report();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->session_id, newer);

  // A live one comes before a newer one that has stopped.
  reap_session(*state_, newer, "test");
  seen = report();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->session_id, older);
}

// A launch whose monitor cannot start: the session leaves the manager and its
// agent ends with it, so none runs on that nobody watches.
TEST_F(StageRunReportTest, ALaunchWhoseMonitorCannotStartLeavesNoAgentRunning) {
  steps(json::array({{{"waitForever", true}}}));
  std::shared_ptr<pty::PtySession> started;
  auto launched = launch_watched_agent(app_, *state_, stage_params(), [&](const std::string& id) -> Result<void> {
    // The shared pointer keeps the session object for the checks below, after the manager has let
    // go of it.
    started = registered(id);
    return fail("the monitor could not be started");
  });
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "the monitor could not be started");
  ASSERT_TRUE(started);
  EXPECT_FALSE(in_manager(started->session_id()));
  EXPECT_TRUE(nothing_left_of(*started)) << "the agent runs on unwatched";
  // The stage has no run either: a launch that failed must not show up as one that ended.
  EXPECT_FALSE(report().has_value());
}

}  // namespace
}  // namespace korvane::agent_monitors
