// The hand-off failure record: the task back on its stage, approved, the
// event, the document's stage and the text the front end branches on.
#include "pipeline/stage_pipeline/handoff/handoff_failure.h"

#include <gtest/gtest.h>

#include "pipeline/stage_pipeline/handoff/task_fixture.h"

namespace korvane::stage_pipeline {
namespace {

using korvane::testing::read_text;
using korvane::testing::task_document;
using korvane::testing::write_text;

// Rolls a task back after the agent of its next stage failed to start, and checks the state file,
// the document and the returned text together. The fixture's advanced_to writes the situation just
// after an advance, and record_handoff_failure then has to undo the stage change on disk. The
// tests read both files back instead of relying on values in memory.
class HandoffFailure : public korvane::testing::TaskProject {
 protected:
  // Leaves scope approved, with or without a time, and the given stage in progress. The document
  // already names the new stage, so a rollback has to change both files.
  void advanced_to(std::string_view stage, std::optional<std::string> approved_at) {
    auto task = base_state(stage);
    task.stages = codec::Map<records::StageState>{{"scope", {records::StageStatus::approved, approved_at}},
                                                  {std::string(stage), {records::StageStatus::in_progress}}};
    task.events = {{{"type", "stage_advanced"}, {"from", "scope"}, {"to", stage}}};
    write_state(task);
    write_text(folder_ / "task.md", task_document(stage));
  }
};

TEST_F(HandoffFailure, PutsTheTaskBackKeepingAnEarlierApprovalTime) {
  advanced_to("design", "2026-01-02T03:04:05Z");
  auto text = record_handoff_failure(folder_, "scope", "design", "spawn failed: no such file");
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "ERR_STAGE_HANDOFF_FAILED: could not start design: spawn failed: no such file");

  auto task = state();
  EXPECT_EQ(task.stage, "scope");
  EXPECT_EQ(task.stages->at("scope").status, records::StageStatus::approved);
  // The earlier time survives because the rollback fills in approved_at only when it is missing.
  EXPECT_EQ(task.stages->at("scope").approved_at, "2026-01-02T03:04:05Z");
  // The attempted stage's own state is left as the advance made it.
  EXPECT_EQ(task.stages->at("design").status, records::StageStatus::in_progress);
  ASSERT_EQ(task.events.size(), 2u);
  // Comparing the whole object also catches extra keys, and the timestamp must equal the
  // updated_at written with it.
  EXPECT_EQ(task.events[1], (nlohmann::json{{"type", "stage_handoff_failed"},
                                            {"from", "scope"},
                                            {"attempted_stage", "design"},
                                            {"error", "spawn failed: no such file"},
                                            {"timestamp", task.updated_at}}));
  EXPECT_EQ(read_text(folder_ / "task.md"), task_document("scope"));
}

TEST_F(HandoffFailure, AStageWithoutApprovalTimeGetsTheTimeOfTheFailure) {
  advanced_to("implementation", std::nullopt);
  ASSERT_TRUE(record_handoff_failure(folder_, "scope", "implementation", "x"));
  auto task = state();
  // With no approval time stored, the rollback uses the same time it writes to updated_at.
  EXPECT_EQ(task.stages->at("scope").approved_at, task.updated_at);
}

TEST_F(HandoffFailure, RepeatedFailuresDoNotGrowTheDocument) {
  advanced_to("design", std::nullopt);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(record_handoff_failure(folder_, "scope", "design", "x"));
  // The whole text is compared after three rollbacks, so even one added blank line would fail.
  EXPECT_EQ(read_text(folder_ / "task.md"), task_document("scope"));
}

TEST_F(HandoffFailure, AStateThatCannotBeReadIsTheError) {
  write_text(folder_ / "state.json", "{not json");
  auto failed = record_handoff_failure(folder_, "scope", "design", "x");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Failed to parse state.json: ")) << failed.error();
  // advanced_to was not called here, so this is the document the base fixture wrote. It must stay
  // unchanged when the state cannot be parsed.
  EXPECT_EQ(read_text(folder_ / "task.md"), task_document("implementation"));
}

}  // namespace
}  // namespace korvane::stage_pipeline
