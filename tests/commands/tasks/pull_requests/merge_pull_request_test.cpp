// merge_pull_request against the fake gh and a real repository: the merge is
// recorded and the task completed, and each failure says where it stopped.
#include <gtest/gtest.h>

#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_fixture.h"

namespace korvane::pull_requests::testing {
namespace {

using commands::tasks::merge_pull_request;

using MergePullRequest = PullRequestTest;

TEST_F(MergePullRequest, MergesRecordsAndCompletes) {
  records::StateJson task = waiting_task();
  add_worktree(task);
  write_task(task);

  auto merged = merge_pull_request(app_, *state_, kTaskId, 7);
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_EQ(gh_calls(), (std::vector<std::string>{"call [pr] [merge] [7] [--merge]"}));
  EXPECT_EQ(state().status, "completed");
  const std::vector<std::string> types = event_types();
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[1], "pull_request_merged");
  EXPECT_EQ(types.back(), "task_completed");
  EXPECT_EQ(last_event("pull_request_merged")["pr_url"], "https://github.com/acme/app/pull/7");
  EXPECT_FALSE(fs::exists(worktree_dir()));
  EXPECT_EQ(telemetry_->of("task.completed").size(), 1u);
}

TEST_F(MergePullRequest, StopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    std::string status;
    bool gh_fails;
    std::string expected_start;
  };
  const Case cases[] = {
      {"gh refuses: nothing recorded", "awaiting_merge", true, "`gh` failed (exit "},
      {"task not awaiting merge: merged on the host, then refused", "active",
       false, "Cannot record PR merge: task status is 'active', expected 'awaiting_merge'"},
  };
  for (const Case& c : cases) {
    records::StateJson task = waiting_task();
    task.status = c.status;
    write_task(task, false);
    if (c.gh_fails) answer("pr-merge-7", "", 1, "Pull request is not mergeable\n");
    const std::string before = read_text(folder() / "state.json");

    auto merged = merge_pull_request(app_, *state_, kTaskId, 7);
    ASSERT_FALSE(merged.has_value()) << c.name;
    EXPECT_TRUE(merged.error().starts_with(c.expected_start)) << c.name << ": " << merged.error();
    EXPECT_EQ(read_text(folder() / "state.json"), before) << c.name;
    EXPECT_EQ(gh_calls().back(), "call [pr] [merge] [7] [--merge]") << c.name;
    fs::remove(gh_dir_ / "pr-merge-7.exit");
    fs::remove(gh_dir_ / "pr-merge-7.out");
  }
}

TEST_F(MergePullRequest, AFailedFinalFetchIsTheErrorAfterTheCompletion) {
  write_task(waiting_task());
  git({"remote", "set-url", "origin", (root_ / "gone.git").string()});

  auto merged = merge_pull_request(app_, *state_, kTaskId, 7);
  ASSERT_FALSE(merged.has_value());
  EXPECT_TRUE(merged.error().starts_with("`git fetch origin` failed: ")) << merged.error();
  EXPECT_EQ(state().status, "completed");
}

TEST_F(MergePullRequest, ChecksTheTaskBeforeRunningGh) {
  struct Case {
    std::string id, expected;
  };
  const Case cases[] = {
      {"", "Task ID must not be empty"},
      {"../x", "Invalid task ID: ../x"},
      {"task-missing-01hx2k3mab19", "Task directory not found: task-missing-01hx2k3mab19"},
  };
  for (const Case& c : cases) {
    auto merged = merge_pull_request(app_, *state_, c.id, 7);
    ASSERT_FALSE(merged.has_value()) << c.id;
    EXPECT_EQ(merged.error(), c.expected);
  }
  EXPECT_TRUE(gh_calls().empty());
}

}  // namespace
}  // namespace korvane::pull_requests::testing
