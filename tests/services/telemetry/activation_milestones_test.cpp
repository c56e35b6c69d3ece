// plg-state.json and the activation, task-attempt and aha-moment milestones.
#include "services/telemetry/activation_milestones.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/time_text.h"
#include "store/state/state.h"
#include "support/recording_telemetry.h"
#include "support/scoped_env.h"
#include "store/task_store/task_files.h"

namespace korvane::telemetry {
namespace {

namespace fs = std::filesystem;

class MilestonesTest : public ::testing::Test {
 protected:
  void SetUp() override { *app_->telemetry.lock() = client_; }
  fs::path plg_file() const { return folder_.path() / "plg-state.json"; }

  korvane::testing::TempFolder folder_;
  // The keyed lock of plg-state.json keeps its lock files under the home folder.
  support::ScopedEnv home_{"HOME", folder_.path().string()};
  std::shared_ptr<support::RecordingTelemetry> client_ = std::make_shared<support::RecordingTelemetry>(folder_.path());
  std::shared_ptr<state::AppState> app_ = state::AppState::create();
};

TEST_F(MilestonesTest, NothingWithoutAClient) {
  auto bare = state::AppState::create();
  plg_count_task_attempt(*bare);
  plg_record_activation(*bare, "scope", "design", "t");
  plg_record_aha_moment(*bare, "t");
  EXPECT_FALSE(fs::exists(plg_file()));
}

TEST_F(MilestonesTest, ActivationIsRecordedOnceWhenATaskLeavesScope) {
  plg_record_activation(*app_, "scope", "scope", "t0");
  plg_record_activation(*app_, "architecture", "implementation", "t0");
  EXPECT_FALSE(fs::exists(plg_file()));

  plg_record_activation(*app_, "scope", "architecture", "t1");
  const PlgState stored = plg_state_read(folder_.path());
  ASSERT_TRUE(stored.activated_at);
  EXPECT_TRUE(stored.activated_at->ends_with("+00:00")) << *stored.activated_at;
  EXPECT_EQ(stored.tasks_attempted_before_aha, 0u);
  ASSERT_EQ(client_->events().size(), 1u);
  EXPECT_EQ(client_->events()[0].first, "plg.activated");
  EXPECT_EQ(client_->events()[0].second,
            (nlohmann::json{{"task_id", "t1"}, {"task_stage_at_activation", "architecture"}}));

  plg_record_activation(*app_, "scope", "design", "t2");
  EXPECT_EQ(client_->events().size(), 1u);
}

TEST_F(MilestonesTest, SecondsSinceFirstLaunchOnlyWhenPositive) {
  PlgState state;
  state.first_launch_at = "2020-01-01T00:00:00+00:00";
  ASSERT_TRUE(plg_state_write(folder_.path(), state));
  plg_record_activation(*app_, "scope", "design", "t1");
  ASSERT_EQ(client_->events().size(), 1u);
  EXPECT_GT(client_->events()[0].second.value("time_to_activation_seconds", 0), 100000000);

  state = PlgState{};
  state.first_launch_at = "2200-01-01T00:00:00Z";
  ASSERT_TRUE(plg_state_write(folder_.path(), state));
  plg_record_aha_moment(*app_, "t1");
  ASSERT_EQ(client_->events().size(), 2u);
  EXPECT_FALSE(client_->events()[1].second.contains("time_to_aha_seconds"));
}

TEST_F(MilestonesTest, TheStateFolderIsMadePrivate) {
  const fs::path folder = folder_.path() / "home" / ".korvane";
  const mode_t old_umask = ::umask(022);
  ASSERT_TRUE(plg_state_write(folder, PlgState{}));
  ::umask(old_umask);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(MilestonesTest, AttemptsCountUntilTheAhaMoment) {
  for (int i = 0; i < 3; ++i) plg_count_task_attempt(*app_);
  plg_record_aha_moment(*app_, "task-a");
  plg_count_task_attempt(*app_);
  const PlgState stored = plg_state_read(folder_.path());
  EXPECT_EQ(stored.tasks_attempted_before_aha, 3u);
  ASSERT_TRUE(stored.aha_moment_at);
  EXPECT_EQ(stored.audience, "b2c");
  EXPECT_EQ(stored.audience_inferred_at, stored.aha_moment_at);
  ASSERT_EQ(client_->events().size(), 1u);
  EXPECT_EQ(client_->events()[0].second,
            (nlohmann::json{{"task_id", "task-a"}, {"tasks_attempted_before_aha", 3}, {"audience", "b2c"}}));
  plg_record_aha_moment(*app_, "task-b");
  EXPECT_EQ(client_->events().size(), 1u);
}

TEST_F(MilestonesTest, FileFormAndCorruptFiles) {
  PlgState state;
  state.cohort_week = "2025-W03";
  state.tasks_attempted_before_aha = 2;
  ASSERT_TRUE(plg_state_write(folder_.path(), state));
  EXPECT_EQ(korvane::testing::read_text(plg_file()),
            "{\n  \"cohort_week\": \"2025-W03\",\n  \"tasks_attempted_before_aha\": 2\n}");
  EXPECT_EQ(plg_state_read(folder_.path()), state);
  korvane::testing::write_text(plg_file(), "{ broken");
  EXPECT_EQ(plg_state_read(folder_.path()), PlgState{});
  korvane::testing::write_text(plg_file(), "{}");
  EXPECT_EQ(plg_state_read(folder_.path()), PlgState{});
}

TEST_F(MilestonesTest, NullCountsAreCorruptOtherKeysAreSkipped) {
  korvane::testing::write_text(plg_file(), "{\"audience\":null,\"tasks_attempted_before_aha\":5,\"other\":[1]}");
  EXPECT_EQ(plg_state_read(folder_.path()).tasks_attempted_before_aha, 5u);
  korvane::testing::write_text(plg_file(), "{\"cohort_week\":\"2025-W03\",\"tasks_attempted_before_aha\":null}");
  EXPECT_EQ(plg_state_read(folder_.path()), PlgState{});
}

TEST_F(MilestonesTest, AFailedRewriteLeavesNoTemporaryFile) {
  fs::create_directories(plg_file() / "inside");
  auto written = plg_state_write(folder_.path(), PlgState{});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to write plg-state.json: ")) << written.error();
  EXPECT_FALSE(fs::exists(folder_.path() / "plg-state.json.tmp"));
}

TEST(InferAudience, BusinessMailOrTwoIssueTrackerTasks) {
  korvane::testing::TempFolder project;
  const fs::path tasks = project.path() / "tasks";
  auto linked = [&](const std::string& id, const std::string& systems) {
    korvane::testing::write_text(tasks / id / "task.md", "---\nkorvane:\n  id: " + id +
                                                             "\n  status: active\n  stage: scope\n  phase: 0\n"
                                                             "  total_phases: 0\n  linked_issues:\n" +
                                                             systems + "---\n# T\n");
  };
  EXPECT_EQ(infer_audience(std::string("me@acme.io"), std::nullopt), "b2b");
  EXPECT_EQ(infer_audience(std::string("me@ GMAIL.com "), std::nullopt), "b2c");
  EXPECT_EQ(infer_audience(std::string("a@acme.io@gmail.com"), std::nullopt), "b2b");
  EXPECT_EQ(infer_audience(std::string("no-at-sign"), std::nullopt), "b2c");
  linked("t1", "    - system: Jira\n      id: A-1\n    - system: jira\n      id: A-2\n");
  EXPECT_EQ(infer_audience(std::string("me@gmail.com"), tasks), "b2c");
  linked("t2", "    - system: LINEAR\n      id: L-1\n");
  EXPECT_EQ(infer_audience(std::string("me@gmail.com"), tasks), "b2b");
  EXPECT_EQ(infer_audience(std::nullopt, tasks), "b2b");
}

}  // namespace
}  // namespace korvane::telemetry
