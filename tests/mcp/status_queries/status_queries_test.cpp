// korvane_get_stage_status and korvane_get_project_status as an orchestrating
// client polls them: the documents' fixed text form, the agent terminal found
// (never the run terminal or an ended agent), the values derived from the
// events, and the neutral values when something is missing.
#include "mcp/approvals/task_server_fixture.h"
#include "mcp/progress/terminal_agent.h"
#include "agents/pty/pty_session.h"
#include "agents/watcher/project_watcher.h"
#include "store/state/mcp_server_handle.h"

namespace korvane::mcp::testing {
namespace {

// Polls the two status tools through a connected orchestrator client and compares their JSON with
// the task state, events, terminals and handle set up beforehand. The fixture stores a task in the
// design stage, and tests store it again to change what the next call sees. The stage document
// joins the stored task with the terminal found for it, while the project document counts task
// folders and sessions. Terminals started by start_agent are held by the test, so a session can be
// stopped while its agent object still exists.
class StatusQueriesTest : public TaskServerTest {
 protected:
  void SetUp() override {
    TaskServerTest::SetUp();
    store(task_at("design", 0, 0));
    connect_as_orchestrator();
  }
  json stage_status(std::string_view task_id = kTask) {
    const auto answer = call("korvane_get_stage_status", {{"task_id", task_id}});
    // ASSERT_TRUE cannot be used in a function that returns a value, so a refusal is recorded here
    // and null is returned, which keeps the error text away from the parser.
    EXPECT_FALSE(answer.is_error) << answer.text;
    return answer.is_error ? json() : json::parse(answer.text);
  }
  json project_status() {
    // The argument is one the tool has no use for; it must not turn the call into an error.
    const auto answer = call("korvane_get_project_status", {{"ignored", true}});
    EXPECT_FALSE(answer.is_error) << answer.text;
    return answer.is_error ? json() : json::parse(answer.text);
  }
  // The session id is derived from the name, so start_agent("design", "agent") runs as
  // "session-agent". The stage is what sets a run terminal apart from an agent's.
  std::unique_ptr<TerminalAgent> start_agent(const std::string& stage, const std::string& name) {
    return TerminalAgent::start(*state_, "session-" + name, std::string(kTask), stage,
                                project_.path() / (name + "-input"));
  }
};

TEST_F(StatusQueriesTest, WithoutAnAgentTheDocumentIsWrittenInItsFixedForm) {
  records::StateJson task = task_at("design", 0, 0);
  task.events = {{{"type", "stage_started"}, {"stage", "design"}, {"timestamp", "2026-01-02T03:04:05Z"}}};
  store(task);
  // The text is compared byte for byte, so the alphabetical key order, the two-space indent and
  // the explicit nulls are part of the contract. With no agent, startedAt and elapsedSeconds are
  // null, while updatedAt carries the time of the event.
  EXPECT_EQ(call("korvane_get_stage_status", {{"task_id", kTask}}), ok(R"({
  "activeAgentSessionId": null,
  "agentTimedOut": false,
  "agentType": null,
  "awaitingApproval": false,
  "elapsedSeconds": null,
  "hasActiveAgent": false,
  "lastEvent": {
    "stage": "design",
    "timestamp": "2026-01-02T03:04:05Z",
    "type": "stage_started"
  },
  "lastEventType": "stage_started",
  "phase": 0,
  "phaseStatus": null,
  "stage": "design",
  "startedAt": null,
  "status": "active",
  "taskId": "task-1",
  "totalPhases": 0,
  "updatedAt": "2026-01-02T03:04:05Z"
})"));
}

TEST_F(StatusQueriesTest, TheRunningAgentTerminalIsFoundButNeverTheRunTerminalOrAnEndedAgent) {
  auto run = start_agent("run", "run");
  ASSERT_TRUE(run);
  json status = stage_status();
  // The run terminal belongs to the same task and is alive, yet every agent field must stay
  // neutral.
  EXPECT_EQ(status["hasActiveAgent"], false);
  EXPECT_EQ(status["activeAgentSessionId"], nullptr);
  EXPECT_EQ(status["agentType"], nullptr);
  EXPECT_EQ(status["startedAt"], nullptr);

  // Both terminals now run, so the lookup has to pick the stage's agent and not simply the first
  // session of the task.
  auto agent = start_agent("design", "agent");
  ASSERT_TRUE(agent);
  status = stage_status();
  EXPECT_EQ(status["hasActiveAgent"], true);
  EXPECT_EQ(status["activeAgentSessionId"], "session-agent");
  EXPECT_EQ(status["agentType"], "designer");
  EXPECT_EQ(status["startedAt"], agent->session()->started_at());
  // The elapsed time depends on the clock, so only its type is checked.
  EXPECT_TRUE(status["elapsedSeconds"].is_number_unsigned());

  // A stage outside the six has no role.
  store(task_at("triage", 0, 0));
  // The terminal was started for design, but the stored stage has changed: the role follows the
  // task's current stage. The answer is "unknown" and not null because an agent is still found.
  EXPECT_EQ(stage_status()["agentType"], "unknown");

  // An ended agent still held by the manager is no active agent, but still counts as a session.
  pty::stop_session(*agent->session());
  status = stage_status();
  EXPECT_EQ(status["hasActiveAgent"], false);
  EXPECT_EQ(status["elapsedSeconds"], nullptr);
  // The run terminal and the stopped agent make the two.
  EXPECT_EQ(project_status()["activePtySessions"], 2);
}

TEST_F(StatusQueriesTest, TheLastEventDecidesWhetherTheAgentTimedOut) {
  const json exited_on_time_out{{"type", "agent_exited"}, {"timed_out", true}};
  struct Case {
    std::string name;
    std::vector<json> events;
    bool timed_out;
    // Held as JSON so that a case can expect null as well as a name.
    json last_type;
  };
  // Only a boolean true on the newest event counts. The text "true" does not, and a time-out
  // followed by stage_started is over. A type that is not text gives a null lastEventType.
  for (const auto& c : std::vector<Case>{
           {"timed out", {exited_on_time_out}, true, "agent_exited"},
           {"flag as text", {{{"type", "agent_exited"}, {"timed_out", "true"}}}, false, "agent_exited"},
           {"no flag", {{{"type", "agent_exited"}}}, false, "agent_exited"},
           {"an earlier time-out", {exited_on_time_out, {{"type", "stage_started"}}}, false, "stage_started"},
           {"no events", {}, false, nullptr},
           {"type not text", {{{"type", 5}}}, false, nullptr},
           {"event not an object", {json("odd")}, false, nullptr},
       }) {
    SCOPED_TRACE(c.name);
    store(task_at("design", 0, 0, c.events));
    const json status = stage_status();
    EXPECT_EQ(status["agentTimedOut"], c.timed_out);
    EXPECT_EQ(status["lastEventType"], c.last_type);
    // The event is handed back as stored even when its type cannot be read, so {"type": 5} gives a
    // null lastEventType beside a lastEvent that is not null.
    EXPECT_EQ(status["lastEvent"], c.events.empty() ? json(nullptr) : c.events.back());
  }
}

TEST_F(StatusQueriesTest, ThePhaseStatusIsOnlyGivenForAManualImplementationWithPhasesLeft) {
  // The event's phase is compared with the task's zero-based pointer: task_at("implementation", 2,
  // 3) has phase 2 of 3, so this event matches and the approval of phase 1 below does not.
  const json waits{{"type", "phase_awaiting_approval"}, {"phase", 2}};
  const json earlier_phase_approved{{"type", "phase_approved"}, {"phase", 1}};
  struct Case {
    std::string name;
    records::StateJson task;
    std::string mode;
    json phase_status;
  };
  // With pointer 2 of 3 a phase is left, and the matching events decide; without one the phase is
  // "running". Pointer 3 of 3 leaves none, so the answer is null although an awaiting event
  // exists. The mode "null" behaves as "manual" does, and "autonomous" suppresses the status.
  for (const auto& c : std::vector<Case>{
           {"awaiting", task_at("implementation", 2, 3, {waits}), "null", "awaiting_approval"},
           {"changes requested",
            task_at("implementation", 2, 3, {waits, {{"type", "phase_changes_requested"}, {"phase", 2}}}), "manual",
            "changes_requested"},
           {"only another phase's events", task_at("implementation", 2, 3, {earlier_phase_approved}), "null",
            "running"},
           {"no events", task_at("implementation", 0, 3), "null", "running"},
           {"every phase approved", task_at("implementation", 3, 3, {waits}), "null", nullptr},
           {"autonomous", task_at("implementation", 2, 3, {waits}), "autonomous", nullptr},
           {"not implementation", task_at("review", 2, 3, {waits}), "null", nullptr},
       }) {
    SCOPED_TRACE(c.name);
    store(c.task);
    store_mode(c.mode);
    EXPECT_EQ(stage_status()["phaseStatus"], c.phase_status);
  }
}

TEST_F(StatusQueriesTest, ApprovalIsAwaitedOnlyWhenTheCurrentStageSaysSo) {
  records::StateJson task = task_at("design", 0, 0);
  // Another stage is waiting here, while the current one, design, has no entry at all; both facts
  // must read as false.
  task.stages = codec::Map<records::StageState>{{"scope", {records::StageStatus::awaiting_approval}}};
  store(task);
  EXPECT_EQ(stage_status()["awaitingApproval"], false);
  task.stages->emplace("design", records::StageState{records::StageStatus::awaiting_approval});
  store(task);
  EXPECT_EQ(stage_status()["awaitingApproval"], true);
}

TEST_F(StatusQueriesTest, StageStatusRefusals) {
  EXPECT_EQ(call("korvane_get_stage_status", json::object()), error("Missing required argument: task_id"));
  EXPECT_EQ(call("korvane_get_stage_status", {{"task_id", "task-gone"}}), error("Task directory not found: task-gone"));
  // An array is valid JSON but not a task state. Only the start of the message is compared, which
  // leaves the parser's details free to vary.
  support::write_text(folder_ / "state.json", "[]");
  EXPECT_TRUE(call("korvane_get_stage_status", {{"task_id", kTask}}).text.starts_with("Failed to parse state.json"));
}

TEST_F(StatusQueriesTest, TheProjectStatusCountsTaskFoldersAndSessionsAndNamesThePort) {
  fs::create_directories(korvane() / "tasks" / "task-2");
  support::write_text(korvane() / "tasks" / "notes.txt", "not a task");
  // The link leads to a real task folder, so following it would make the count 3 instead of 2. The
  // plain text file is left out as well.
  fs::create_directory_symlink(folder_, korvane() / "tasks" / "task-linked");
  auto run = start_agent("run", "run");
  ASSERT_TRUE(run);
  EXPECT_EQ(call("korvane_get_project_status", json::object()),
            ok("{\n  \"activePtySessions\": 1,\n  \"mcpPort\": null,\n  \"repoPath\": " +
               json(project_.path().string()).dump() + ",\n  \"taskCount\": 2\n}"));

  // The fixture's server is already running, yet the port was null above: it is read from the
  // handle in the state, which is stored only now. The receiver stays in scope, so the channel
  // keeps both ends.
  auto [sender, receiver] = oneshot::channel<std::monostate>();
  ASSERT_TRUE(state_->store_mcp_handle(McpServerHandle{std::string(kServerToken), server_->port(), std::move(sender)}));
  EXPECT_EQ(project_status()["mcpPort"], server_->port());
}

// While the project watcher runs the count is kept between calls; a task folder made or
// removed behind the server's back shows at the very next call however soon it comes.
TEST_F(StatusQueriesTest, WithTheWatcherRunningTheTaskCountFollowsEveryFolderAtOnce) {
  auto started = watcher::start_fs_watcher(shell_, project_.path(), {});
  ASSERT_TRUE(started) << started.error();
  // The state takes over the watcher, which therefore outlives this statement and runs during the
  // calls below.
  ASSERT_TRUE(state_->set_watcher(std::move(*started)));
  EXPECT_EQ(project_status()["taskCount"], 1);
  for (int made = 2; made <= 40; ++made) {
    fs::create_directories(korvane() / "tasks" / ("task-" + std::to_string(made)));
    // There is no wait between making the folder and asking, so a count that relied on the
    // watcher's notice having arrived could be one behind. The assertion stops at the first wrong
    // count.
    ASSERT_EQ(project_status()["taskCount"], made);
  }
  fs::remove_all(korvane() / "tasks" / "task-40");
  EXPECT_EQ(project_status()["taskCount"], 39);
}

TEST_F(StatusQueriesTest, WithoutAProjectTheProjectStatusIsNeutralAndStageStatusFails) {
  auto run = start_agent("run", "run");
  ASSERT_TRUE(run);
  ASSERT_TRUE(state_->clear_repo_path());
  // Sessions do not depend on an open project, so the run terminal still counts. The path is an
  // empty string here, not null.
  EXPECT_EQ(project_status(),
            (json{{"activePtySessions", 1}, {"mcpPort", nullptr}, {"repoPath", ""}, {"taskCount", 0}}));
  EXPECT_EQ(call("korvane_get_stage_status", {{"task_id", kTask}}),
            error("No repository path set. Open a repository first."));

  // A project folder whose name is not UTF-8 is named with U+FFFD in its place.
  const fs::path odd = project_.path() / "caf\xe9";
  fs::create_directories(odd / ".korvane" / "tasks");
  ASSERT_TRUE(state_->set_repo_path(odd));
  EXPECT_EQ(project_status()["repoPath"], project_.path().string() + "/caf\xef\xbf\xbd");
}

}  // namespace
}  // namespace korvane::mcp::testing
