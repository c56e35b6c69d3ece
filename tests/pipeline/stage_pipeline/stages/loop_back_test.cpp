// Loop-back to implementation: which tasks may go back, what the record holds,
// and what reaches the two files.
#include "pipeline/stage_pipeline/stages/loop_back.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stage_fixture.h"

namespace korvane::stages::testing {
namespace {

// One row of the rule for who may go back: a stage, a status and the event history, with the
// answer expected for them.
struct AllowedCase {
  const char* name;
  const char* stage;
  const char* status;
  std::vector<nlohmann::json> events;
  // true: goes on; false: already looped back (nothing to do); text: refused.
  std::variant<bool, std::string> expected;
};

// An event with just the two fields, type and time, that the histories in these tests need.
nlohmann::json at(const char* type, const char* timestamp) { return {{"type", type}, {"timestamp", timestamp}}; }

const std::string kImplementationRefusal = "Task is already on the implementation stage — loop-back is a no-op";

// In release, a loop-back that follows the newest merge failure means the work is done (false).
// Conflict on 01-02 and loop-back on 01-02 is done, as equal times count; conflict on 01-01,
// loop-back on 01-02 and a new failure on 01-03 goes on. A loop-back with no merge failure doesn't
// count, and a later advance back to release doesn't reopen a handled failure. The last row shows
// that cancellation is reported ahead of the stage. Texts are wrapped in std::string to pick that
// alternative plainly, since a char pointer also converts to bool.
const AllowedCase kAllowedCases[] = {
    {"review goes on", "review", "active", {}, true},
    {"completed release goes on", "release", "completed", {}, true},
    {"release without merge failure goes on",
     "release",
     "active",
     {at("stage_looped_back", "2026-01-01T00:00:00Z")},
     true},
    {"merge conflict looped back in the same second is done",
     "release",
     "active",
     {at("worktree_merge_conflict", "2026-01-02T00:00:00Z"), at("stage_looped_back", "2026-01-02T00:00:00Z")},
     false},
    {"merge failure looped back later, task back in release, is done",
     "release",
     "active",
     {at("worktree_merge_failed", "2026-01-02T00:00:00Z"), at("stage_looped_back", "2026-01-03T00:00:00Z"),
      at("stage_advanced", "2026-01-04T00:00:00Z")},
     false},
    {"loop-back before the newest failure goes on",
     "release",
     "active",
     {at("worktree_merge_conflict", "2026-01-01T00:00:00Z"), at("stage_looped_back", "2026-01-02T00:00:00Z"),
      at("worktree_merge_failed", "2026-01-03T00:00:00Z")},
     true},
    {"implementation refused", "implementation", "active", {}, kImplementationRefusal},
    {"scope refused",
     "scope",
     "active",
     {},
     std::string("loop_back_to_implementation can only be called from the review or release "
                 "stage (task is in 'scope')")},
    {"architecture refused",
     "architecture",
     "awaiting_merge",
     {},
     std::string("loop_back_to_implementation can only be called from the review or release "
                 "stage (task is in 'architecture')")},
    {"cancelled review refused", "review", "cancelled", {}, std::string("Cannot loop back a cancelled task")},
    {"cancelled implementation refused as cancelled",
     "implementation",
     "cancelled",
     {},
     std::string("Cannot loop back a cancelled task")},
};

class LoopBackRules : public ::testing::TestWithParam<AllowedCase> {};

TEST_P(LoopBackRules, AllowsOrRefuses) {
  const AllowedCase& c = GetParam();
  // base_state is called without a fixture object, so the rule is checked purely in memory, with
  // no task folder.
  auto state = StageTaskTest::base_state(c.stage);
  state.status = c.status;
  state.events = c.events;
  auto allowed = loop_back_allowed(state);
  // A text alternative means the case expects a refusal, compared in full; otherwise the bool is
  // compared.
  if (const auto* refusal = std::get_if<std::string>(&c.expected)) {
    ASSERT_FALSE(allowed);
    EXPECT_EQ(allowed.error(), *refusal);
  } else {
    // Tests that the call succeeded, not the bool inside: "already looped back" is a success
    // holding false, which the next line tells apart.
    ASSERT_TRUE(allowed) << allowed.error();
    EXPECT_EQ(*allowed, std::get<bool>(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LoopBackRules, ::testing::ValuesIn(kAllowedCases), [](const auto& info) {
  std::string name = info.param.name;
  // Each character that isn't a letter or digit becomes an underscore, so a comma and a space give
  // two. Names must stay unique after this.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

TEST(LoopBackRecord, ClearsOnlyTheLaterApprovalsAndNamesThem) {
  auto state = StageTaskTest::base_state("review");
  // Scope and design come before implementation and keep their approvals; implementation itself
  // and review after it lose theirs.
  state.stage_approvals =
      records::TextMap{{"scope", "t1"}, {"design", "t2"}, {"implementation", "t3"}, {"review", "t4"}};
  (*state.stages)["implementation"] = {.status = records::StageStatus::approved, .approved_at = "t3", .revision = 2};
  record_loop_back(state, records::LoopBackAgent{.agent_type = "reviewer", .session_id = "s-1"}, "tests fail",
                   std::string("see log"));
  EXPECT_EQ(*state.stage_approvals, (records::TextMap{{"scope", "t1"}, {"design", "t2"}}));
  const nlohmann::json& event = state.events.back();
  EXPECT_EQ(event["type"], "stage_looped_back");
  EXPECT_EQ(event["from_stage"], "review");
  EXPECT_EQ(event["to_stage"], "implementation");
  // The cleared approvals move into the event with their times, so the history still shows what
  // had been approved and when.
  EXPECT_EQ(event["cleared_approvals"], nlohmann::json({{"implementation", "t3"}, {"review", "t4"}}));
  EXPECT_EQ(event["detail"], "see log");
  EXPECT_EQ(event["actor"], nlohmann::json({{"kind", "agent"}, {"agentType", "reviewer"}, {"sessionId", "s-1"}}));
  EXPECT_EQ(state.stage, "implementation");
  const auto& implementation = state.stages->at("implementation");
  // Was approved before the call; without this reset the stage would still read as approved while
  // its work is being redone.
  EXPECT_EQ(implementation.status, records::StageStatus::not_started);
  EXPECT_EQ(implementation.revision, 2u);  // only the status starts over
  ASSERT_EQ(state.loop_back_history->size(), 1u);
  const auto& entry = state.loop_back_history->front();
  EXPECT_EQ(entry.from_stage, "review");
  EXPECT_EQ(entry.reason, "tests fail");
  EXPECT_EQ(entry.detail, "see log");
  // The event, the history entry and updated_at must carry one and the same time, so a reader can
  // match them up.
  EXPECT_EQ(entry.occurred_at, event["timestamp"]);
  EXPECT_EQ(state.updated_at, entry.occurred_at);
}

TEST(LoopBackRecord, WithoutApprovalsOrDetail) {
  auto state = StageTaskTest::base_state("release");
  record_loop_back(state, records::LoopBackUser{}, "   ", std::nullopt);
  // Having nothing to clear must not create an empty approvals map in the state.
  EXPECT_FALSE(state.stage_approvals.has_value());
  const nlohmann::json& event = state.events.back();
  // The event keeps its shape even when there is little to say: an empty object for the approvals
  // and an explicit null for the detail. In the history entry the missing detail is an unset
  // optional instead.
  EXPECT_EQ(event["cleared_approvals"], nlohmann::json::object());
  EXPECT_TRUE(event["detail"].is_null());
  // The reason is stored as given, without trimming, even when it is blank.
  EXPECT_EQ(event["reason"], "   ");
  EXPECT_EQ(event["actor"], nlohmann::json({{"kind", "user"}}));
  EXPECT_FALSE(state.loop_back_history->front().detail.has_value());
}

using LoopBackOnDisk = StageTaskTest;

TEST_F(LoopBackOnDisk, CompletedTaskInReleaseBecomesActiveAgain) {
  auto state = base_state("release");
  state.status = "completed";
  state.completed_at = "2026-02-01T00:00:00Z";
  // Differs from zero so that the check below can show the phase surviving the loop-back.
  state.phase = 2;
  write_task(state);
  auto read = disk_state();
  ASSERT_TRUE(perform_loop_back(folder_, read, records::LoopBackUser{}, "regression", std::nullopt));
  auto written = disk_state();
  // perform_loop_back also updates the state it was handed, so a caller can go on with `read`
  // without loading the file again.
  EXPECT_EQ(written, read);
  EXPECT_EQ(written.status, "active");
  EXPECT_FALSE(written.completed_at.has_value());
  EXPECT_EQ(written.stage, "implementation");
  EXPECT_EQ(written.phase, 2u);
  // The second file follows too: task.md must name the new stage, or the two would disagree.
  EXPECT_EQ(read_text(folder_ / "task.md"), task_document("implementation"));
}

TEST_F(LoopBackOnDisk, AwaitingMergeBecomesActiveOtherStatusesStay) {
  // awaiting_merge would no longer be true of a task sent back to implementation, while a pause
  // holds whatever the stage. Each round writes the task afresh over the result of the one before.
  for (const char* status : {"awaiting_merge", "paused"}) {
    auto state = base_state("review");
    state.status = status;
    write_task(state);
    auto read = disk_state();
    ASSERT_TRUE(perform_loop_back(folder_, read, records::LoopBackUser{}, "why", std::nullopt));
    EXPECT_EQ(disk_state().status, std::string(status) == "paused" ? "paused" : "active");
  }
}

TEST_F(LoopBackOnDisk, WithoutTaskDocumentOnlyTheStateChanges) {
  // Writes state.json alone. A missing task.md is neither an error nor a reason to create one.
  write_state(base_state("review"));
  auto read = disk_state();
  ASSERT_TRUE(perform_loop_back(folder_, read, records::LoopBackUser{}, "why", std::nullopt));
  EXPECT_EQ(disk_state().stage, "implementation");
  EXPECT_FALSE(fs::exists(folder_ / "task.md"));
}

TEST_F(LoopBackOnDisk, AlreadyLoopedBackMergeFailureChangesNothing) {
  auto state = base_state("release");
  state.events = {at("worktree_merge_conflict", "2026-01-02T00:00:00Z"),
                  at("stage_looped_back", "2026-01-02T00:00:00Z")};
  write_task(state);
  // Kept as raw text, so that even a rewrite that changed nothing but updated_at would be noticed.
  const std::string before = read_text(folder_ / "state.json");
  auto read = disk_state();
  // Success here means that there was nothing to do; the return value alone doesn't tell the
  // caller that the stage has moved.
  ASSERT_TRUE(perform_loop_back(folder_, read, records::LoopBackUser{}, "again", std::nullopt));
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
  // The caller's copy stays in release as well, in step with both files.
  EXPECT_EQ(read.stage, "release");
  EXPECT_EQ(read_text(folder_ / "task.md"), task_document("release"));
}

TEST_F(LoopBackOnDisk, RefusalWritesNothing) {
  write_task(base_state("implementation"));
  const std::string before = read_text(folder_ / "state.json");
  auto read = disk_state();
  auto refused = perform_loop_back(folder_, read, records::LoopBackUser{}, "why", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kImplementationRefusal);
  // The refusal comes before any write, so the file is the same byte for byte.
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
}

TEST_F(LoopBackOnDisk, KeepsWhatAnotherWriterAddedSinceTheRead) {
  write_task(base_state("review"));
  auto stale = disk_state();
  auto newer = disk_state();
  // Puts an event on disk that `stale` knows nothing of, as another writer would between the read
  // and the loop-back.
  newer.events.push_back(at("changes_requested", "2026-01-01T00:00:01Z"));
  write_state(newer);
  ASSERT_TRUE(perform_loop_back(folder_, stale, records::LoopBackUser{}, "why", std::nullopt));
  // The loop-back is applied to the file as it stands, not to the caller's copy; writing `stale`
  // back would have lost the first event.
  EXPECT_EQ(event_types(disk_state()), (std::vector<std::string>{"changes_requested", "stage_looped_back"}));
  // The outdated copy is brought up to what was written, the other writer's event included.
  EXPECT_EQ(stale, disk_state());
}

TEST_F(LoopBackOnDisk, UnreadableTaskDocumentLeavesTheStateLoopedBack) {
  write_state(base_state("review"));
  write_text(folder_ / "task.md", "no front matter here\n");
  auto read = disk_state();
  // The state is written before task.md and is not rolled back, so an error from here can leave
  // the loop-back recorded. Calling again would then be refused, because the task is already on
  // implementation.
  EXPECT_FALSE(perform_loop_back(folder_, read, records::LoopBackUser{}, "why", std::nullopt));
  EXPECT_EQ(disk_state().stage, "implementation");
}

}  // namespace
}  // namespace korvane::stages::testing
