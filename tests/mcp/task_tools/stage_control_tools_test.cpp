// Approval, stage start and advance, completion, resumed work and agent logs
// through the application's dispatcher, with the agent launcher recording.
#include "task_tools_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Each test puts a task in a chosen stage, sends tool calls by name with JSON arguments, and
// compares the answer text. call_text waits for the answer from the blocking pool, so the state,
// events and sessions looked at afterwards are those of a finished call. A refusal arrives as text
// starting with "error: " and is compared like any other answer. Most tests make several calls on
// one task, and a later call depends on what the earlier ones left behind.
class StageControlTools : public TaskToolsTest {};

TEST_F(StageControlTools, ApprovalTakesTheCurrentStageAndRefusesAnother) {
  write_task(base_state("active", "scope"));
  // The stage argument must match the task's own stage: design is asked for while the task is in
  // scope. The event check after the refusal also makes sure that the single event compared
  // further down comes from the second call.
  EXPECT_EQ(call_text("korvane_approve", {{"task_id", kTask}, {"stage", "design"}}),
            "error: Cannot approve design: task is in 'scope' stage");
  EXPECT_TRUE(emitted("mcp:stage-approved").empty());
  // Without a stage argument the approval falls on the current stage, here scope. The extra mode
  // key is tolerated and does not turn the call into an error.
  EXPECT_EQ(call_text("korvane_approve", {{"task_id", kTask}, {"mode", "ignored"}}),
            "Stage 'scope' approved for task " + std::string(kTask) + ". Call korvane_advance_stage to proceed.");
  EXPECT_EQ(state().stages->at("scope").status, records::StageStatus::approved);
  EXPECT_EQ(emitted("mcp:stage-approved"), (std::vector<json>{{{"stage", "scope"}, {"taskId", kTask}}}));
  EXPECT_EQ(telemetry_->events().back().first, "review.approved");
}

TEST_F(StageControlTools, AStageStartGoesThroughTheLauncherInAutonomousModeByDefault) {
  write_task(base_state("active", "scope"));
  // The missing argument is reported before the launcher is reached, so no start is recorded.
  EXPECT_EQ(call_text("korvane_start_stage", {{"task_id", kTask}}), "error: Missing required argument: stage");
  EXPECT_TRUE(launcher_->starts.empty());
  // The answer is JSON text indented by two spaces with its keys in sorted order. It is compared
  // as a string, so a change in spacing or key order fails here too.
  EXPECT_EQ(
      call_text("korvane_start_stage", {{"task_id", kTask}, {"stage", "scope"}}),
      "{\n  \"sessionId\": \"session-1\",\n  \"stage\": \"scope\",\n  \"taskId\": \"" + std::string(kTask) + "\"\n}");
  ASSERT_EQ(launcher_->starts.size(), 1u);
  EXPECT_EQ(launcher_->starts[0].mode, "autonomous");
  // With next_error set, the recording launcher refuses the start, and its text must reach the
  // caller unchanged behind "error: ". The refused start is recorded as well, at index 1, which is
  // how the resume id can be checked below.
  launcher_->next_error =
      "Concurrency limit reached: 3/3 sessions active. Wait for a session to complete or abort one first.";
  EXPECT_EQ(call_text("korvane_start_stage",
                      {{"task_id", kTask}, {"stage", "scope"}, {"mode", "continue"}, {"resume_session_id", "s-9"}}),
            "error: " + *launcher_->next_error);
  EXPECT_EQ(launcher_->starts[1].resume, "s-9");
}

TEST_F(StageControlTools, AdvanceStopsTheAgentsOnlyWhenThereIsAStageToGoTo) {
  write_task(base_state("active", "release"));
  add_session("agent-release", "release", kTask);
  // Release has no stage after it, so the call is refused before any agent is stopped. This is the
  // one refusal here that leaves the session live.
  EXPECT_EQ(call_text("korvane_advance_stage", {{"task_id", kTask}}), "error: Already at final stage: release");
  EXPECT_EQ(sessions_[0]->state(), pty::SessionState::live);

  // The workflow lists the stages this task goes through. Architecture is not among them, so the
  // stage after design is implementation.
  auto task = base_state("active", "design");
  task.workflow = records::WorkflowClassification{
      "standard", "bug-fix", {"scope", "design", "implementation", "review", "release"}, "scope-agent", std::nullopt};
  write_task(task);
  // Not approved yet: the agents are stopped all the same, and nothing moves.
  add_session("agent-design", "design", kTask);
  // Together with the release case this pins the order of steps: find the next stage, stop the
  // agents, then check the approval. Moving the approval check first would leave agent-design live
  // and fail the next check.
  EXPECT_EQ(call_text("korvane_advance_stage", {{"task_id", kTask}}),
            "error: Stage 'design' must be approved before advancing");
  EXPECT_NE(sessions_[1]->state(), pty::SessionState::live);
  EXPECT_EQ(state().stage, "design");

  // The answer names the stage entered, past the skipped architecture.
  ASSERT_EQ(call_text("korvane_approve", {{"task_id", kTask}}).rfind("Stage 'design' approved", 0), 0u);
  EXPECT_EQ(call_text("korvane_advance_stage", {{"task_id", kTask}}), "Stage advanced: design \u2192 implementation");
  EXPECT_EQ(state().stage, "implementation");
  EXPECT_EQ(emitted("korvane:stage-advanced"),
            (std::vector<json>{{{"from", "design"}, {"taskId", kTask}, {"to", "implementation"}}}));
}

TEST_F(StageControlTools, CompletionWaitsForAnOpenedPullRequestToBeMerged) {
  auto task = base_state("active", "release");
  // An opened pull request with no merged event after it turns completion into awaiting_merge. The
  // call still succeeds, with its own text and event.
  task.events.push_back({{"type", "pull_request_opened"},
                         {"url", "https://github.com/acme/w/pull/1"},
                         {"timestamp", "2026-01-01T00:00:01Z"}});
  write_task(task);
  EXPECT_EQ(call_text("korvane_complete_task", {{"task_id", kTask}}),
            "Task " + std::string(kTask) + " is awaiting merge (PR opened, not yet merged).");
  EXPECT_EQ(state().status, "awaiting_merge");
  EXPECT_EQ(emitted("korvane:task-awaiting-merge").size(), 1u);

  // The state is read back, not built anew, so the second call starts from awaiting_merge and the
  // merged event is the only thing added.
  task = state();
  task.events.push_back({{"type", "pull_request_merged"}, {"timestamp", "2026-01-01T00:00:02Z"}});
  write_state(task);
  EXPECT_EQ(call_text("korvane_complete_task", {{"task_id", kTask}}),
            "Task " + std::string(kTask) + " marked as completed.");
  EXPECT_EQ(state().status, "completed");
  // Exactly one completed event is expected over both calls, so the first call must not have sent
  // one while the task was waiting for its merge.
  EXPECT_EQ(emitted("korvane:task-completed"), (std::vector<json>{{{"status", "completed"}, {"taskId", kTask}}}));
  EXPECT_EQ(call_text("korvane_complete_task", {{"task_id", kTask}}), "error: Task is already completed");
}

// The orchestrator's completion is the builder's: a merge-mode task's work lands
// on the base and its worktree goes, so "completed" never leaves the work behind.
TEST_F(StageControlTools, AnAgentsCompletionInMergeModeLeavesTheMergeToTheBuilder) {
  // No completion_mode is set, unlike in the pull-request test below, so the task completes in
  // merge mode.
  write(".korvane/config.yaml", "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n");
  commit_all("configured");
  make_origin();
  auto task = base_state("active", "release");
  add_worktree(task);
  write_task(task);
  // The change is committed in the worktree only. If completion merged the branch, main would hold
  // "landed" and the check on it would fail.
  write_text(worktree_dir() / "src/app.txt", "landed\n");
  git(worktree_dir(), {"commit", "-q", "-am", "work"});

  EXPECT_EQ(call_text("korvane_complete_task", {{"task_id", kTask}}),
            "Task " + std::string(kTask) + " marked as completed.");
  EXPECT_EQ(state().status, "completed");
  // The branch is neither merged nor its worktree removed: the agent's call never releases.
  EXPECT_NE(show("main", "src/app.txt"), "landed\n");
  EXPECT_TRUE(std::filesystem::exists(worktree_dir() / "src/app.txt"));
  EXPECT_EQ(emitted("korvane:task-completed"), (std::vector<json>{{{"status", "completed"}, {"taskId", kTask}}}));
  const auto tracked = telemetry_->events();
  // The event is searched for anywhere in the list, so other telemetry around it does not matter.
  EXPECT_TRUE(std::ranges::any_of(tracked, [](const auto& event) { return event.first == "task.completed"; }));
}

TEST_F(StageControlTools, APullRequestModeTaskWithAWorktreeAndNoPullRequestIsNotCompleted) {
  write(".korvane/config.yaml",
        "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n    completion_mode: pull_request\n");
  auto task = base_state("active", "release");
  add_worktree(task);
  write_task(task);
  const std::string refused = call_text("korvane_complete_task", {{"task_id", kTask}});
  // rfind with position 0 gives 0 only when the text starts with this string, so the end of the
  // message is left open. The whole answer is printed on a mismatch.
  EXPECT_EQ(refused.rfind("error: Cannot complete this task: it is in pull-request completion mode with a live "
                          "worktree, but no pull request has been opened for it",
                          0),
            0u)
      << refused;
  EXPECT_EQ(state().status, "active");
}

TEST_F(StageControlTools, ResumedWorkIsRecordedWithTheNoteOnlyWhenOneIsGiven) {
  auto task = base_state("active", "implementation");
  task.phase = 2;
  write_task(task);
  // An empty note counts as none: the event has no note key at all, instead of one holding an
  // empty string.
  EXPECT_EQ(call_text("korvane_work_resumed", {{"task_id", kTask}, {"note", ""}}),
            "Work resumed signal recorded for implementation (phase 2).");
  EXPECT_FALSE(last_event("work_resumed").contains("note"));
  EXPECT_EQ(call_text("korvane_work_resumed", {{"task_id", kTask}, {"note", "back"}}),
            "Work resumed signal recorded for implementation (phase 2).");
  const json event = last_event("work_resumed");
  EXPECT_EQ(event["note"], "back");
  EXPECT_EQ(event["phase"], 2);
  // The event and the state must carry the same time, so both have to come from one reading of the
  // clock.
  EXPECT_EQ(event["timestamp"], state().updated_at);
  EXPECT_EQ(emitted("mcp:work-resumed").back(), (json{{"phase", 2}, {"stage", "implementation"}, {"taskId", kTask}}));
}

TEST_F(StageControlTools, TheNewestAgentLogIsReadCleanedAndCut) {
  write_task(base_state("active", "implementation"));
  EXPECT_EQ(call_text("korvane_read_agent_log", {{"task_id", kTask}}),
            "error: No agent log found for task " + std::string(kTask));
  const std::string header = "--- agent-b.log (";
  write_text(folder() / "agent-a.log", "old\n");
  // The newest by its write time; a colour sequence, an OSC title and a bad byte.
  write_text(folder() / "agent-b.log", "a\r\n\x1b[31mred\x1b[0m \x1b]0;title\x07x\xff\nb\n");
  // The older log is moved back an hour because two files written in quick succession could carry
  // equal times, which would leave the choice open.
  fs::last_write_time(folder() / "agent-a.log", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // A link named like a log is never followed.
  fs::create_symlink(repo_ / "README.md", folder() / "agent-z.log");
  fs::last_write_time(folder() / "agent-b.log", fs::file_time_type::clock::now());

  struct Case {
    json tail;
    std::string expected;
  };
  // The cleaned log has three lines, "a", "red x" with a replacement character for the bad byte,
  // and "b"; the final line break adds no fourth. The string "2" works as a number and keeps the
  // last two lines. With 2.5 the answer is the same as with no tail at all. With -1 all three
  // lines come back, but without the final line break, and 0 leaves just the header.
  const std::vector<Case> cases{
      {nullptr, header + "3 lines) ---\n\na\nred x\xef\xbf\xbd\nb\n"},
      {0, header + "0 lines) ---\n\n"},
      {"2", header + "2 lines) ---\n\nred x\xef\xbf\xbd\nb"},
      {2.5, header + "3 lines) ---\n\na\nred x\xef\xbf\xbd\nb\n"},
      {-1, header + "3 lines) ---\n\na\nred x\xef\xbf\xbd\nb"},
  };
  for (const auto& c : cases) {
    json arguments{{"task_id", kTask}};
    // The null row leaves the argument out of the call; it does not send a JSON null.
    if (!c.tail.is_null()) arguments["tail_lines"] = c.tail;
    EXPECT_EQ(call_text("korvane_read_agent_log", arguments), c.expected) << c.tail;
  }
}

}  // namespace
}  // namespace korvane::mcp::testing
