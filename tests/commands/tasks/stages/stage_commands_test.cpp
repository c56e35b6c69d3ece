// The command bodies of update_stage, loop_back_to_implementation, approve_stage
// and request_changes, driven through a headless shell over a real task folder.
#include "commands/tasks/stages/stage_commands/stage_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pipeline/stage_pipeline/stages/stage_fixture.h"

namespace korvane::stages::testing {
namespace {

using StageCommands = StageTaskTest;

// Puts a task on disk, runs one stage command, and compares what the command returned with what it
// left behind: state.json, emitted events, telemetry, recorded agent starts and the bytes typed
// into sessions. Most tests call the command functions directly; approve_scope and the argument
// checks go through dispatch_stage_command, which takes JSON text and answers through a reply
// callback. Each test writes its task before the command runs, because the commands work from the
// task folder. Refused calls are checked for side effects as well as for their message.
TEST_F(StageCommands, UpdateStageAdvancesAndAnswersTheReloadedTask) {
  write_task(base_state("scope"));
  auto task = update_stage(app_, kTaskId, "design");
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->stage, "design");
  // The returned task and the file are checked separately, since a correct answer would not show
  // that the new stage was saved.
  EXPECT_EQ(disk_state().stage, "design");
  EXPECT_EQ(emitted("korvane:stage-advanced").size(), 1u);
}

TEST_F(StageCommands, UpdateStageRefusals) {
  write_task(base_state("scope"));
  // The raw bytes are kept rather than parsed fields, so a refused call that rewrote the file with
  // a new timestamp or layout would also be caught.
  const std::string before = read_text(folder_ / "state.json");
  struct Case {
    std::string id;
    std::string stage;
    std::string error;
  } cases[] = {
      {std::string(kTaskId), "deploy", "Unknown stage: deploy"},
      {std::string(kTaskId), "", "Unknown stage: "},
      {"task-missing", "design", "Task directory not found: task-missing"},
      {"Bad/Id", "design", "Invalid task ID: Bad/Id"},
  };
  // The cases differ in which check stops them. An empty stage is reported like an unknown one,
  // leaving the message with nothing after the colon, and "Bad/Id" is refused for its form instead
  // of being reported as a missing folder.
  for (const auto& c : cases) {
    auto task = update_stage(app_, c.id, c.stage);
    ASSERT_FALSE(task) << c.stage;
    EXPECT_EQ(task.error(), c.error);
  }
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
  EXPECT_TRUE(emitted("korvane:stage-advanced").empty());
}

TEST_F(StageCommands, LoopBackStopsAgentsTellsTheFrontEndAndStartsTheImplementer) {
  write_task(base_state("review"));
  // One session is on the stage being left and the other on "run". Both must end up stopped, so a
  // loop back is not limited to the agent of the current stage.
  add_session("s-review", "review");
  add_session("s-run", "run");
  // The reason is padded with spaces on purpose: the event and the stored history must carry it
  // exactly as given, although blank reasons are refused.
  auto task = loop_back_to_implementation(app_, kTaskId, " tests fail ", std::nullopt);
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->stage, "implementation");
  for (const auto& session : sessions_) EXPECT_EQ(session->state(), pty::SessionState::stopped);

  auto looped = emitted("korvane:looped-back");
  ASSERT_EQ(looped.size(), 1u);
  EXPECT_EQ(looped[0]["taskId"], kTaskId);
  EXPECT_EQ(looped[0]["fromStage"], "review");
  EXPECT_EQ(looped[0]["toStage"], "implementation");
  EXPECT_EQ(looped[0]["actor"], nlohmann::json({{"kind", "user"}}));
  EXPECT_EQ(looped[0]["reason"], " tests fail ");
  EXPECT_TRUE(looped[0]["occurredAt"].is_string());
  // Whole-value equality also proves that the reason text stays out of telemetry; an extra
  // property would fail the comparison.
  EXPECT_EQ(telemetry_->of("task.looped_back"),
            (std::vector<nlohmann::json>{{{"task_id", kTaskId}, {"from_stage", "review"}, {"actor_kind", "user"}}}));
  ASSERT_EQ(launcher_->starts.size(), 1u);
  EXPECT_EQ(launcher_->starts[0].stage, "implementation");
  // Neither a mode nor a session to resume is passed on, so the implementer starts as a new run.
  EXPECT_FALSE(launcher_->starts[0].mode.has_value());
  EXPECT_FALSE(launcher_->starts[0].resume.has_value());
  EXPECT_EQ(disk_state().loop_back_history->front().reason, " tests fail ");
}

TEST_F(StageCommands, LoopBackSucceedsWhenTheImplementerCannotStart) {
  write_task(base_state("release"));
  // The launcher records the call before it returns this error. One recorded start together with a
  // successful result therefore means the start was attempted and its failure did not undo the
  // loop back.
  launcher_->next_error = "All agent slots busy (4/4). Retry later.";
  auto task = loop_back_to_implementation(app_, kTaskId, "why", std::string("detail"));
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->stage, "implementation");
  EXPECT_EQ(launcher_->starts.size(), 1u);
}

TEST_F(StageCommands, LoopBackRefusalsAndTheAlreadyLoopedBackRelease) {
  write_task(base_state("review"));
  // U+3000 is the ideographic space, so the blank check has to recognise Unicode white space and
  // not just spaces and tabs.
  auto blank = loop_back_to_implementation(app_, kTaskId, " \t\u3000", std::nullopt);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "Reason cannot be empty");

  // The task still says "release", but its newest event is a loop back that follows a failed
  // merge. A further request is answered with success and changes nothing: the stage stays, the
  // session stays live, no agent starts and no event goes out.
  auto state = base_state("release");
  state.events = {{{"type", "worktree_merge_failed"}, {"timestamp", "2026-01-02T00:00:00Z"}},
                  {{"type", "stage_looped_back"}, {"timestamp", "2026-01-02T00:00:01Z"}}};
  write_task(state);
  add_session("s-release", "release");
  auto task = loop_back_to_implementation(app_, kTaskId, "again", std::nullopt);
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->stage, "release");
  EXPECT_EQ(sessions_[0]->state(), pty::SessionState::live);
  EXPECT_TRUE(launcher_->starts.empty());
  EXPECT_TRUE(emitted("korvane:looped-back").empty());

  // Moving the same task to design shows the third outcome, a refusal that names the stage the
  // task is in.
  write_task(base_state("design"));
  auto refused = loop_back_to_implementation(app_, kTaskId, "why", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "loop_back_to_implementation can only be called from the review or release stage "
            "(task is in 'design')");
  EXPECT_TRUE(launcher_->starts.empty());
}

TEST_F(StageCommands, ApproveStageRecordsAndTracksTheRequestedStage) {
  write_task(base_state("design", records::StageStatus::awaiting_approval));
  auto task = approve_stage(app_, kTaskId, "design");
  ASSERT_TRUE(task) << task.error();
  // Approval changes the status of the stage but does not move the task on; it is still in design
  // afterwards, and no agent has been started.
  EXPECT_EQ(task->stage, "design");
  EXPECT_EQ(disk_state().stages->at("design").status, records::StageStatus::approved);
  EXPECT_EQ(telemetry_->of("review.approved"),
            (std::vector<nlohmann::json>{{{"task_id", kTaskId}, {"stage", "design"}}}));

  auto wrong = approve_stage(app_, kTaskId, "review");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Cannot approve review: task is in 'design' stage");
  // The count is still one from the first approval, so a refused approval is not tracked.
  EXPECT_EQ(telemetry_->of("review.approved").size(), 1u);
  EXPECT_TRUE(launcher_->starts.empty());
}

TEST_F(StageCommands, ApproveScopeApprovesTheScopeStageOnly) {
  std::vector<std::pair<bool, std::string>> replies;
  platform::InvokeReply reply = [&](bool ok, std::string json) { replies.emplace_back(ok, json); };
  // The ID is written out inside the JSON and has to match kTaskId, or the command would look for
  // a different folder. No stage is passed, because the command name itself fixes it to scope.
  platform::InvokeRequest call{"approve_scope", R"({"id":"task-login-01hx2k3m"})"};

  write_task(base_state("design", records::StageStatus::awaiting_approval));
  // The true returned here means that the command name was recognised. Whether the command worked
  // is told by the first value of the reply, which is false in this first call.
  ASSERT_TRUE(dispatch_stage_command(app_, call, reply));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].first);
  EXPECT_EQ(nlohmann::json::parse(replies[0].second), "Cannot approve scope: task is in 'design' stage");

  write_task(base_state("scope", records::StageStatus::awaiting_approval));
  ASSERT_TRUE(dispatch_stage_command(app_, call, reply));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[1].first) << replies[1].second;
  EXPECT_EQ(disk_state().stages->at("scope").status, records::StageStatus::approved);
  // Exactly one entry is expected although two calls were made, which shows that the refused one
  // left no telemetry.
  EXPECT_EQ(telemetry_->of("review.approved"),
            (std::vector<nlohmann::json>{{{"task_id", kTaskId}, {"stage", "scope"}}}));
}

TEST_F(StageCommands, ApproveStageWithoutStateFileFailsBeforeTheApproval) {
  // Only task.md is written, so the stage could be read from there, yet approval must still fail
  // for lack of state.json.
  write_text(folder_ / "task.md", task_document("design"));
  auto task = approve_stage(app_, kTaskId, "design");
  ASSERT_FALSE(task);
  // Only the start of the message is compared, as the rest carries the underlying reason for the
  // failed read.
  EXPECT_TRUE(task.error().starts_with("Failed to read state.json: ")) << task.error();
}

TEST_F(StageCommands, ChangeRequestIsTypedIntoTheAgentAndRecorded) {
  write_task(base_state("design", records::StageStatus::awaiting_approval));
  // Three sessions separate the two conditions for a match: the first has the right task but
  // another stage, the third has the right stage but another task. The run session is added first,
  // so taking the first one found would fail.
  auto run = add_session("a-run", "run");
  auto agent = add_session("b-design", "design");
  auto other = add_session("c-other", "design", "task-other-1");
  auto task = request_changes(app_, kTaskId, "  fix \x1b[201~it ");
  ASSERT_TRUE(task) << task.error();
  // The text is sent as a bracketed paste, between ESC[200~ and ESC[201~, and a carriage return
  // then submits it. The ESC inside the feedback is dropped, leaving "[201~" as plain text;
  // otherwise it would end the paste early. The record and the event below keep the feedback
  // unchanged.
  EXPECT_EQ(*agent, "\x1b[200~  fix [201~it \x1b[201~\r");
  EXPECT_TRUE(run->empty());
  EXPECT_TRUE(other->empty());
  auto written = disk_state();
  EXPECT_EQ(written.events.back()["feedback"], "  fix \x1b[201~it ");
  EXPECT_EQ(written.stages->at("design").status, records::StageStatus::changes_requested);
  EXPECT_EQ(
      emitted("korvane:changes-requested"),
      (std::vector<nlohmann::json>{{{"taskId", kTaskId}, {"stage", "design"}, {"feedback", "  fix \x1b[201~it "}}}));
  EXPECT_EQ(telemetry_->of("review.changes_requested"),
            (std::vector<nlohmann::json>{{{"task_id", kTaskId}, {"stage", "design"}}}));
}

TEST_F(StageCommands, ChangeRequestWithoutLiveAgentIsOnlyRecorded) {
  write_task(base_state("review", records::StageStatus::awaiting_approval));
  auto run = add_session("a-run", "run");
  auto stopped = add_session("b-review", "review");
  // sessions_.back() is the review session just added. With it stopped, the live run session must
  // not receive the text in its place.
  pty::stop_session(*sessions_.back());
  ASSERT_TRUE(request_changes(app_, kTaskId, "again"));
  EXPECT_TRUE(run->empty());
  EXPECT_TRUE(stopped->empty());
  EXPECT_EQ(disk_state().events.back()["type"], "changes_requested");

  auto blank = request_changes(app_, kTaskId, "   ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "Feedback cannot be empty");
  // Still the one event from the first request, so blank feedback was refused before anything was
  // recorded.
  EXPECT_EQ(disk_state().events.size(), 1u);
}

TEST_F(StageCommands, DispatchReadsTheArgumentsAndAnswersTheTask) {
  write_task(base_state("scope"));
  std::vector<std::pair<bool, std::string>> replies;
  platform::InvokeReply reply = [&](bool ok, std::string json) { replies.emplace_back(ok, json); };

  platform::InvokeRequest unknown{"list_tasks", "{}"};
  // An unrecognised name returns false and leaves the reply uncalled, so another dispatcher can
  // still answer the request.
  EXPECT_FALSE(dispatch_stage_command(app_, unknown, reply));
  EXPECT_TRUE(replies.empty());

  platform::InvokeRequest missing{"update_stage", R"({"id":"task-login-01hx2k3m"})"};
  ASSERT_TRUE(dispatch_stage_command(app_, missing, reply));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].first);
  // The reply is JSON text even for errors, so it is parsed before it is compared with a plain
  // string.
  EXPECT_EQ(nlohmann::json::parse(replies[0].second),
            "invalid args `stage` for command `update_stage`: command update_stage missing "
            "required key stage");

  platform::InvokeRequest good{"update_stage", R"({"id":"task-login-01hx2k3m","stage":"design"})"};
  ASSERT_TRUE(dispatch_stage_command(app_, good, reply));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[1].first) << replies[1].second;
  EXPECT_EQ(nlohmann::json::parse(replies[1].second)["stage"], "design");
}

}  // namespace
}  // namespace korvane::stages::testing
