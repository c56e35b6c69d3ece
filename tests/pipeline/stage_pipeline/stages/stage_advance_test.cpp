// Stage advance: the skip rules as a table, the two files it writes, and the
// completion wrapper's event, analytics and drift record.
#include "pipeline/stage_pipeline/stages/stage_advance.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "stage_fixture.h"

namespace korvane::stages::testing {
namespace {

using records::StageStatus;

// Drives stage advance at three depths: apply_stage_advance on a state in memory,
// advance_task_stage on the two task files, and complete_stage_and_advance, which adds drift
// events, an emitted event and telemetry. The table of cases feeds the in-memory rules, where a
// row expects either an error or a stage reached. The disk tests write a task, read it back as the
// caller's copy, advance it, and then compare the files with that copy or with their earlier text.
struct AdvanceCase {
  const char* name;
  const char* stage;
  StageStatus current_status;
  // Without a value the state gets no workflow, and the needs_architecture rule applies; with one,
  // the listed stages decide instead.
  std::optional<std::vector<std::string>> workflow_stages;
  // Three cases matter: only an explicit false skips architecture, while true and unknown both
  // keep it.
  std::optional<bool> needs_architecture;
  const char* requested;
  // Expected outcome: an error text, or the stage reached and the stage skipped.
  std::optional<std::string> error;
  // Left empty in the rows that expect an error, because the test returns before reading it.
  std::string to_stage;
  std::optional<std::string> skipped;
  std::string status = "active";
};

// For example, a request for design from scope with the list scope, implementation, review,
// release finds design missing, so it goes to the stage listed after scope, implementation, and
// reports design as skipped. When the current stage is itself not in the list there is no next one
// to find, and the request is both reached and reported as skipped.
const AdvanceCase kAdvanceCases[] = {
    {"architecture not needed skips to implementation", "scope", StageStatus::approved, std::nullopt, false,
     "architecture", std::nullopt, "implementation", "architecture"},
    {"architecture need unknown keeps architecture", "scope", StageStatus::approved, std::nullopt, std::nullopt,
     "architecture", std::nullopt, "architecture", std::nullopt},
    {"architecture needed keeps architecture", "scope", StageStatus::approved, std::nullopt, true, "architecture",
     std::nullopt, "architecture", std::nullopt},
    {"design asked for is taken whatever architecture needs", "scope", StageStatus::approved, std::nullopt, false,
     "design", std::nullopt, "design", std::nullopt},
    {"architecture rule only when leaving scope", "design", StageStatus::approved, std::nullopt, false, "architecture",
     std::nullopt, "architecture", std::nullopt},
    {"template without design resolves to the next listed stage", "scope", StageStatus::approved,
     std::vector<std::string>{"scope", "implementation", "review", "release"}, std::nullopt, "design", std::nullopt,
     "implementation", "design"},
    {"listed stage several ahead is taken; workflow overrides architecture rule", "scope", StageStatus::approved,
     std::vector<std::string>{"scope", "architecture", "implementation", "review", "release"}, false, "architecture",
     std::nullopt, "architecture", std::nullopt},
    {"current stage not listed resolves to the request itself", "design", StageStatus::approved,
     std::vector<std::string>{"scope", "implementation"}, std::nullopt, "review", std::nullopt, "review", "review"},
    {"skipped current stage may be left", "design", StageStatus::skipped, std::nullopt, std::nullopt, "architecture",
     std::nullopt, "architecture", std::nullopt},
    {"changes requested refuses", "scope", StageStatus::changes_requested, std::nullopt, std::nullopt, "design",
     "Stage 'scope' must be approved before advancing", "", std::nullopt},
    {"awaiting approval refuses", "review", StageStatus::awaiting_approval, std::nullopt, std::nullopt, "release",
     "Stage 'review' must be approved before advancing", "", std::nullopt},
    {"cancelled refuses before the stage check", "scope", StageStatus::approved, std::nullopt, std::nullopt, "design",
     "Cannot advance a cancelled task", "", std::nullopt, "cancelled"},
    {"unknown stage name refused", "scope", StageStatus::approved, std::nullopt, std::nullopt, "deploy",
     "Unknown stage: deploy", "", std::nullopt},
    {"empty stage name refused", "scope", StageStatus::approved, std::nullopt, std::nullopt, "", "Unknown stage: ", "",
     std::nullopt},
};

class AdvanceRules : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(AdvanceRules, MovesSkipsOrRefuses) {
  const AdvanceCase& c = GetParam();
  // base_state is public and static, so this suite can build a state without the disk fixture it
  // belongs to.
  records::StateJson state = StageTaskTest::base_state(c.stage, c.current_status);
  state.status = c.status;
  state.needs_architecture = c.needs_architecture;
  if (c.workflow_stages)
    state.workflow = records::WorkflowClassification{
        .tier = "small", .template_name = "bugfix", .stages = *c.workflow_stages, .classified_by = "scope-agent"};
  // Kept for the refusing rows: an error must leave the caller's state wholly unchanged, with no
  // event added and no new updated_at.
  const records::StateJson before = state;
  auto advance = apply_stage_advance(state, c.requested, "2026-03-04T05:06:07Z");
  if (c.error) {
    ASSERT_FALSE(advance);
    EXPECT_EQ(advance.error(), *c.error);
    EXPECT_EQ(state, before);
    return;
  }
  ASSERT_TRUE(advance) << advance.error();
  EXPECT_EQ(advance->from_stage, c.stage);
  EXPECT_EQ(advance->to_stage, c.to_stage);
  EXPECT_EQ(advance->skipped_stage, c.skipped);
  EXPECT_EQ(advance->skip_reason.has_value(), c.skipped.has_value());
  EXPECT_EQ(state.stage, c.to_stage);
  EXPECT_EQ(state.updated_at, "2026-03-04T05:06:07Z");
  EXPECT_EQ(state.stages->at(c.to_stage).status, StageStatus::not_started);
  // When the current stage is not in the workflow, skipped and reached are the same stage, review
  // in the table. Its status is then not_started, as checked above, so expecting skipped as well
  // would contradict that.
  if (c.skipped && *c.skipped != c.to_stage) {
    EXPECT_EQ(state.stages->at(*c.skipped).status, StageStatus::skipped);
  }

  const nlohmann::json& advanced = state.events.back();
  EXPECT_EQ(
      advanced,
      nlohmann::json(
          {{"type", "stage_advanced"}, {"from", c.stage}, {"to", c.to_stage}, {"timestamp", "2026-03-04T05:06:07Z"}}));
  // A skip is recorded before the advance, so the skip is the first of two events and the advance
  // the last. Without a skip the advance stands alone.
  ASSERT_EQ(state.events.size(), c.skipped ? 2u : 1u);
  if (!c.skipped) return;
  const nlohmann::json& skip = state.events.front();
  EXPECT_EQ(skip["type"], "stage_skipped");
  EXPECT_EQ(skip["skipped_stage"], *c.skipped);
  EXPECT_TRUE(skip["actor"].is_null());
  EXPECT_EQ(skip["timestamp"], "2026-03-04T05:06:07Z");
  EXPECT_EQ(skip["reason"], *advance->skip_reason);
  // Only a skip decided by a workflow list names the stage it resolved to; the needs_architecture
  // skip leaves the key out.
  EXPECT_EQ(skip.contains("resolved_stage"), c.workflow_stages.has_value());
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, so two case names must not differ in punctuation or spaces alone. The cast is needed
// because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Table, AdvanceRules, ::testing::ValuesIn(kAdvanceCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Takes both ways of skipping in turn, since the table checks only that a reason is present and
// matches the recorded event. A change of wording in either text has to be made here too.
TEST(AdvanceReasons, SkipReasonsAreExactTexts) {
  auto state = StageTaskTest::base_state("scope");
  state.workflow = records::WorkflowClassification{.tier = "small",
                                                   .template_name = "bugfix",
                                                   .stages = {"scope", "implementation"},
                                                   .classified_by = "scope-agent"};
  auto templated = apply_stage_advance(state, "design", "2026-03-04T05:06:07Z");
  ASSERT_TRUE(templated);
  EXPECT_EQ(*templated->skip_reason,
            "Workflow template 'bugfix' does not include 'design' — advancing to "
            "'implementation'");
  EXPECT_EQ(state.events.front()["resolved_stage"], "implementation");

  auto plain = StageTaskTest::base_state("scope");
  plain.needs_architecture = false;
  auto skipped = apply_stage_advance(plain, "architecture", "2026-03-04T05:06:07Z");
  ASSERT_TRUE(skipped);
  EXPECT_EQ(*skipped->skip_reason, "needs_architecture is false — skipping to implementation");
}

using AdvanceOnDisk = StageTaskTest;

TEST_F(AdvanceOnDisk, WritesBothFilesAndKeepsTheBodyWithoutGrowth) {
  write_task(base_state("scope"));
  auto state = disk_state();
  auto first = advance_task_stage(folder_, state, "design");
  ASSERT_TRUE(first) << first.error();
  // The caller's state is updated in place, so after a successful advance it equals what was
  // written and can be used on without another read.
  EXPECT_EQ(disk_state(), state);
  EXPECT_EQ(state.stage, "design");
  EXPECT_EQ(read_text(folder_ / "task.md"), task_document("design"));

  // Approve design and go again: task.md stays the same shape.
  records::StateJson approved = disk_state();
  (*approved.stages)["design"].status = StageStatus::approved;
  // The approval has to reach the disk, because the advance judges the file as it is now and not
  // only the copy passed in.
  write_state(approved);
  auto second = advance_task_stage(folder_, approved, "architecture");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(read_text(folder_ / "task.md"), task_document("architecture"));
}

// state.json is written before task.md is read, so a missing document makes the call fail with the
// stage already moved on disk. A caller that gets this error can't assume that nothing changed.
TEST_F(AdvanceOnDisk, MissingTaskDocumentLeavesTheStateAdvanced) {
  write_state(base_state("scope"));
  auto state = disk_state();
  auto advance = advance_task_stage(folder_, state, "design");
  ASSERT_FALSE(advance);
  EXPECT_TRUE(advance.error().starts_with("Failed to read task.md: ")) << advance.error();
  EXPECT_EQ(disk_state().stage, "design");
}

TEST_F(AdvanceOnDisk, RefusedAdvanceWritesNothing) {
  write_task(base_state("scope", StageStatus::awaiting_approval));
  const std::string before = read_text(folder_ / "state.json");
  auto state = disk_state();
  EXPECT_FALSE(advance_task_stage(folder_, state, "design"));
  // Compared as text rather than as parsed states, so even a rewrite with the same meaning but
  // another layout would fail.
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
  EXPECT_EQ(read_text(folder_ / "task.md"), task_document("scope"));
}

TEST_F(AdvanceOnDisk, WorksOnTheFileAsItIsNowNotOnAStaleCopy) {
  write_task(base_state("scope"));
  auto stale = disk_state();
  // Another writer recorded an event after the caller read the state.
  auto newer = disk_state();
  newer.events.push_back({{"type", "discussion_added"}, {"timestamp", "2026-01-01T00:00:01Z"}});
  write_state(newer);
  // The stale copy has no discussion_added event. Writing that copy back would drop it, so finding
  // both events, in this order, shows that the advance was added to the newer file.
  ASSERT_TRUE(advance_task_stage(folder_, stale, "design"));
  EXPECT_EQ(event_types(disk_state()), (std::vector<std::string>{"discussion_added", "stage_advanced"}));
}

TEST_F(AdvanceOnDisk, CompletionEmitsTracksAndTimesTheStage) {
  auto state = base_state("scope");
  std::string hour_ago =
      format_utc_seconds(std::chrono::duration_cast<std::chrono::seconds>(
                             (std::chrono::system_clock::now() - std::chrono::hours(1)).time_since_epoch())
                             .count());
  state.events.push_back({{"type", "stage_agent_started"}, {"stage", "scope"}, {"timestamp", hour_ago}});
  write_task(state);
  auto read = disk_state();
  auto advance = complete_stage_and_advance(root_, folder_, read, kTaskId, "design", app_);
  ASSERT_TRUE(advance) << advance.error();
  EXPECT_EQ(emitted("korvane:stage-advanced"),
            (std::vector<nlohmann::json>{{{"taskId", kTaskId}, {"from", "scope"}, {"to", "design"}}}));
  auto tracked = telemetry_->of("stage.completed");
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0]["task_id"], kTaskId);
  EXPECT_EQ(tracked[0]["stage"], "scope");
  ASSERT_TRUE(tracked[0].contains("duration_ms"));
  // One hour is 3600000 ms, and the bound leaves one second of slack below it. There is no upper
  // bound, so a slow run doesn't fail.
  EXPECT_GE(tracked[0]["duration_ms"].get<std::int64_t>(), 3599000);
}

// The first round has a valid start followed by a newer one whose time can't be parsed; the older
// start must not be used in its place. The second round, with the empty string, has no start event
// at all. Both complete, but without a duration.
TEST_F(AdvanceOnDisk, OnlyTheNewestAgentStartTimesTheStage) {
  for (const char* newest : {"not a time", ""}) {
    auto state = base_state("scope");
    if (*newest) {
      state.events.push_back(
          {{"type", "stage_agent_started"}, {"stage", "scope"}, {"timestamp", "2026-01-01T00:00:00Z"}});
      state.events.push_back({{"type", "stage_agent_started"}, {"stage", "scope"}, {"timestamp", newest}});
    }
    // Puts the task back on an approved scope stage, since the round before has moved it to
    // design. The telemetry isn't reset, hence two records after the loop.
    write_task(state);
    auto read = disk_state();
    ASSERT_TRUE(complete_stage_and_advance(root_, folder_, read, kTaskId, "design", app_));
  }
  auto tracked = telemetry_->of("stage.completed");
  ASSERT_EQ(tracked.size(), 2u);
  for (const auto& properties : tracked) EXPECT_FALSE(properties.contains("duration_ms"));
}

TEST_F(AdvanceOnDisk, CompletionRecordsDriftWithTheAdvance) {
  auto state = base_state("scope");
  state.events.push_back({{"type", "stage_work_complete"},
                          {"stage", "scope"},
                          {"worktree_head", "abc1234"},
                          {"worktree_status_digest", "00"}});
  write_task(state);
  auto read = disk_state();
  // With no application passed, the files are still written and only the emitted event is left
  // out.
  ASSERT_TRUE(complete_stage_and_advance(root_, folder_, read, kTaskId, "design", nullptr));
  auto written = disk_state();
  // The drift pair comes after the recorded end of work and before the advance. The state names no
  // worktree path, which is the reason expected in what_changed.
  EXPECT_EQ(event_types(written), (std::vector<std::string>{"stage_work_complete", "worktree_drift_detected",
                                                            "work_resumed", "stage_advanced"}));
  EXPECT_EQ(written.events[1]["what_changed"], "worktree path missing");
  EXPECT_FALSE(written.events[1].contains("phase"));
  EXPECT_TRUE(emitted("korvane:stage-advanced").empty());
}

TEST_F(AdvanceOnDisk, ARefusedWorktreeFailsTheCompletionBeforeAnythingIsWritten) {
  auto state = base_state("scope");
  state.worktree_path = root_.string();
  state.events.push_back({{"type", "stage_work_complete"},
                          {"stage", "scope"},
                          {"worktree_head", "abc1234"},
                          {"worktree_status_digest", "00"}});
  write_task(state);
  // The worktree's place is a link to the project itself.
  fs::create_directories(root_ / ".korvane-worktrees");
  // The link resolves to an existing directory, so a check that merely followed the path would
  // accept it; the refusal depends on looking at the link itself.
  fs::create_directory_symlink(root_, root_ / ".korvane-worktrees" / kTaskId);
  const std::string before = read_text(folder_ / "state.json");
  auto read = disk_state();
  auto advance = complete_stage_and_advance(root_, folder_, read, kTaskId, "design", app_);
  ASSERT_FALSE(advance);
  EXPECT_EQ(advance.error(), "Worktree of task " + std::string(kTaskId) + " refused: " +
                                 (root_ / ".korvane-worktrees" / kTaskId).string() + " is a symbolic link");
  // The refusal comes before the drift events and the advance are stored, so state.json keeps its
  // exact text, unlike the case of a missing task.md.
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
  EXPECT_TRUE(emitted("korvane:stage-advanced").empty());
}

TEST_F(AdvanceOnDisk, FailedCompletionEmitsAndTracksNothing) {
  // A stage still in progress is refused like one awaiting approval, and the emit and the
  // telemetry must depend on the advance having succeeded.
  write_task(base_state("scope", StageStatus::in_progress));
  auto read = disk_state();
  EXPECT_FALSE(complete_stage_and_advance(root_, folder_, read, kTaskId, "design", app_));
  EXPECT_TRUE(emitted("korvane:stage-advanced").empty());
  EXPECT_TRUE(telemetry_->of("stage.completed").empty());
}

}  // namespace
}  // namespace korvane::stages::testing
