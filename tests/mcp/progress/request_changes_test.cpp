// korvane_request_changes as an orchestrating client sends it: the feedback
// pasted into the task's running agent (the stand-in agent CLI in a real
// terminal) with its ESC bytes removed, then recorded on the current stage;
// and nothing pasted when the task or its agent cannot be found.
#include "mcp/approvals/task_server_fixture.h"
#include "mcp/progress/terminal_agent.h"
#include "agents/pty/pty_session.h"
#include "support/recording_telemetry.h"

namespace korvane::mcp::testing {
namespace {

// Stores a task in its design stage and connects as an orchestrator, with telemetry going to a
// recorder. Agents are started per test through start_agent(), and what reached them is read back
// from their input files. The tests then compare this with the stored state, the emitted events
// and the telemetry.
class RequestChangesTest : public TaskServerTest {
 protected:
  void SetUp() override {
    TaskServerTest::SetUp();
    // The typed pointer is kept in the fixture because the tests read the recorded events back
    // through it.
    telemetry_ = std::make_shared<support::RecordingTelemetry>(project_.path() / "user");
    *state_->telemetry.lock() = telemetry_;
    store(task_at("design", 0, 0));
    connect_as_orchestrator();
  }
  // The name goes into both the session id and the input file, so two agents in one test never
  // share either: "run" gives session-run and run-input.
  std::unique_ptr<TerminalAgent> start_agent(const std::string& stage, const std::string& name) {
    return TerminalAgent::start(*state_, "session-" + name, std::string(kTask), stage,
                                project_.path() / (name + "-input"));
  }
  std::shared_ptr<support::RecordingTelemetry> telemetry_;
};

// The terminal's bracketed paste markers surround the text. The carriage return comes after the
// end marker, so it acts as the Enter key and not as pasted text.
std::string paste_of(std::string_view feedback) { return "\x1b[200~" + std::string(feedback) + "\x1b[201~\r"; }

TEST_F(RequestChangesTest, TheFeedbackReachesTheAgentAsOnePasteAndTheStageAwaitsTheRevision) {
  // Started first and for the same task, so a lookup that ignored the stage could pick this
  // terminal by mistake.
  auto run = start_agent("run", "run");
  auto agent = start_agent("design", "agent");
  ASSERT_TRUE(run && agent);
  // Contains an end-of-paste marker of its own, which would close the paste early if it arrived
  // intact.
  const std::string feedback = "Use the brand colours.\nAnd\tkeep \x1b[201~ the \x1b]0;title\x07 copy";
  EXPECT_EQ(call("korvane_request_changes", {{"task_id", kTask}, {"feedback", feedback}}),
            ok("Feedback sent to agent for task task-1. Poll korvane_get_stage_status for next update."));

  // Only the ESC bytes go: "\x1b[201~" becomes the plain text "[201~", while the line feed, the
  // tab and the BEL byte stay.
  const std::string expected = paste_of("Use the brand colours.\nAnd\tkeep [201~ the ]0;title\x07 copy");
  EXPECT_EQ(agent->input(expected.size()), expected);
  EXPECT_EQ(support::read_text(project_.path() / "run-input"), "");  // the run terminal is never typed into

  const records::StateJson task = stored();
  ASSERT_EQ(task.events.size(), 1u);
  EXPECT_EQ(task.events[0]["type"], "changes_requested");
  EXPECT_EQ(task.events[0]["feedback"], feedback);  // recorded as given
  EXPECT_EQ(task.stages->at("design").status, records::StageStatus::changes_requested);
  EXPECT_EQ(emitted(),
            (std::vector<std::pair<std::string, json>>{
                {"korvane:changes-requested", {{"taskId", kTask}, {"stage", "design"}, {"feedback", feedback}}}}));
  // Telemetry carries the task and stage but not the feedback text.
  EXPECT_EQ(telemetry_->of("review.changes_requested"), (std::vector<json>{{{"task_id", kTask}, {"stage", "design"}}}));
}

TEST_F(RequestChangesTest, WithoutARunningAgentNothingIsPastedOrRecorded) {
  auto run = start_agent("run", "run");
  auto exited = start_agent("design", "exited");
  ASSERT_TRUE(run && exited);
  // The test stops the session without taking it out of the terminal manager itself.
  pty::stop_session(*exited->session());
  const std::string before = stored_text();
  EXPECT_EQ(call("korvane_request_changes", {{"task_id", kTask}, {"feedback", "x"}}),
            error("No active PTY session found for task task-1 \u2014 the agent may not be running"));
  EXPECT_EQ(stored_text(), before);
  EXPECT_TRUE(emitted().empty());
  EXPECT_TRUE(telemetry_->events().empty());
  // The run agent was not stopped, yet it does not stand in for the design agent.
  EXPECT_EQ(support::read_text(project_.path() / "run-input"), "");
}

TEST_F(RequestChangesTest, ATaskThatCannotBeReadGetsNoPaste) {
  auto agent = start_agent("design", "agent");
  ASSERT_TRUE(agent);
  // The agent is running at this point, so only the unreadable state holds the paste back.
  support::write_text(folder_ / "state.json", "{ not json");
  const auto answer = call("korvane_request_changes", {{"task_id", kTask}, {"feedback", "x"}});
  EXPECT_TRUE(answer.is_error);
  EXPECT_TRUE(answer.text.starts_with("Failed to parse state.json")) << answer.text;
  EXPECT_EQ(call("korvane_request_changes", {{"task_id", "task-gone"}, {"feedback", "x"}}),
            error("Task directory not found: task-gone"));
  EXPECT_EQ(call("korvane_request_changes", {{"task_id", kTask}}), error("Missing required argument: feedback"));

  // A request that does go through is the first thing the agent ever reads.
  store(task_at("design", 0, 0));
  ASSERT_FALSE(call("korvane_request_changes", {{"task_id", kTask}, {"feedback", "now"}}).is_error);
  // The file holds everything read since the agent started, so bytes from one of the three refused
  // calls would stand before this paste and break the equality.
  EXPECT_EQ(agent->input(paste_of("now").size()), paste_of("now"));
}

}  // namespace
}  // namespace korvane::mcp::testing
