// The change-request record in state.json.
#include "pipeline/stage_pipeline/stages/change_requests.h"

#include <gtest/gtest.h>

#include <thread>

#include "stage_fixture.h"
#include "store/task_store/derived_status.h"

namespace korvane::stages::testing {
namespace {

using ChangeRecord = StageTaskTest;

TEST_F(ChangeRecord, KeepsTheFeedbackExactlyAndMarksTheStage) {
  auto state = base_state("design", records::StageStatus::awaiting_approval);
  (*state.stages)["design"].revision = 3;
  write_task(state);
  auto read = disk_state();
  ASSERT_TRUE(record_changes_requested(folder_, read, "  fix it "));
  auto written = disk_state();
  EXPECT_EQ(written, read);
  const auto& event = written.events.back();
  EXPECT_EQ(event["type"], "changes_requested");
  EXPECT_EQ(event["feedback"], "  fix it ");
  EXPECT_EQ(event["timestamp"], written.updated_at);
  EXPECT_EQ(event["stage"], "design");
  EXPECT_EQ(written.stages->at("design").status, records::StageStatus::changes_requested);
  // The loaded task shows the request, not the earlier "awaiting approval".
  EXPECT_EQ(task_store::derive_stage_status(written, "design", "manual"), records::StageStatus::changes_requested);
  EXPECT_EQ(written.stages->at("design").revision, 3u);
  EXPECT_EQ(written.stage, "design");
}

TEST_F(ChangeRecord, StateWithoutStageMapGetsOne) {
  auto state = base_state("review");
  state.stages.reset();
  write_task(state);
  auto read = disk_state();
  ASSERT_TRUE(record_changes_requested(folder_, read, "again"));
  EXPECT_EQ(disk_state().stages->at("review").status, records::StageStatus::changes_requested);
}

}  // namespace
}  // namespace korvane::stages::testing

namespace korvane::stages::testing {
namespace {

// Front-end commands and agent tools write one task's state at once; each
// record is made on the file as it is under the task's state lock, so none is lost.
TEST_F(ChangeRecord, ConcurrentRecordsAreAllKept) {
  write_task(base_state("review", records::StageStatus::awaiting_approval));
  constexpr int kWriters = 4;
  constexpr int kEach = 10;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w] {
      for (int i = 0; i < kEach; ++i) {
        auto stale = base_state("review");
        EXPECT_TRUE(record_changes_requested(folder_, stale, std::to_string(w) + "-" + std::to_string(i)));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(disk_state().events.size(), static_cast<std::size_t>(kWriters * kEach));
}

}  // namespace
}  // namespace korvane::stages::testing
