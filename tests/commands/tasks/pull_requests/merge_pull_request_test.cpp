// merge_pull_request against the fake gh and a real repository: the merge is
// recorded and the task completed, nothing is merged that is not the task's,
// and the worktree goes only on the host's word.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_fixture.h"
#include "store/state/state.h"
#include "git/sync/orchestrator_handle.h"

namespace korvane::pull_requests::testing {
namespace {

using commands::tasks::merge_pull_request;

using MergePullRequest = PullRequestTest;

// Drives merge_pull_request through scripted gh replies and checks what it leaves behind: the
// order of gh calls, the events and status in state.json, the worktree and the branch. A test
// writes its task and its replies into gh_dir_ before the call, since the command reads both while
// it runs. In a full run the pull request is viewed by number, merged, then viewed again by its
// recorded URL, and that second view decides whether the worktree may go. This helper builds the
// reply for those views; by default its head is the task's own branch.
std::string viewed(const std::string& state, const std::string& head = "feature/" + std::string(kTaskId)) {
  return R"({"state":")" + state + R"(","url":"https://github.com/acme/app/pull/7","headRefName":")" + head + "\"}";
}

// Expected lines of the fake's call log, compared word for word, so a changed flag or JSON field
// in the command shows up here. This view comes before the merge and supplies the head branch that
// is compared with the task's.
const std::string kViewSeven = "call [pr] [view] [7] [--json] [state,url,headRefName]";
const std::string kMergeSeven = "call [pr] [merge] [7] [--merge]";
// The view after the merge goes by the URL in the task's events, not by number. The fake still
// answers it from the pr-view-7 files, so one scripted reply serves both views.
const std::string kViewRecorded =
    "call [pr] [view] [https://github.com/acme/app/pull/7] [--json] [state,url,headRefName]";

TEST_F(MergePullRequest, MergesRecordsAndCompletes) {
  records::StateJson task = waiting_task();
  // Comes before write_task because it fills in task.worktree_path, which has to be part of the
  // state.json the command reads.
  add_worktree(task);
  write_task(task);
  // The first view already reads MERGED here too, and the merge command is still sent: the state
  // in that view does not stop it, while a foreign head branch would.
  answer("pr-view-7", viewed("MERGED"));

  // Created after the setup, so the pushes and commits that built the repository stay out of the
  // count below.
  worktree::testing::GitCallRecorder calls;
  auto merged = merge_pull_request(app_, *state_, kTaskId, 7);
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_EQ(gh_calls(), (std::vector<std::string>{kViewSeven, kMergeSeven, kViewRecorded}));
  EXPECT_EQ(worktree::testing::expect_remote_calls_bounded(calls), 1u);  // the fetch after the merge
  EXPECT_EQ(state().status, "completed");
  const std::vector<std::string> types = event_types();
  // Guards the index below. types[0] is the pull_request_opened event that waiting_task puts in,
  // so types[1] is the first event the command itself wrote.
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[1], "pull_request_merged");
  EXPECT_EQ(types.back(), "task_completed");
  EXPECT_EQ(last_event("pull_request_merged")["pr_url"], "https://github.com/acme/app/pull/7");
  EXPECT_FALSE(fs::exists(worktree_dir()));
  EXPECT_FALSE(branch_exists(branch()));
  EXPECT_EQ(telemetry_->of("task.completed").size(), 1u);
}

// Runs one refusal after another at a later point of the command: at the status check with no gh
// call, after the first view, and at the merge itself. The list of calls shows how far each got,
// and state.json has to stay as it was in all of them.
TEST_F(MergePullRequest, NothingIsMergedUnlessItIsTheTasksWaitingPullRequest) {
  struct Case {
    const char* name;
    std::string status;
    std::optional<std::string> view;  // none: the host knows no pull request #7
    bool merge_fails;
    std::string expected;
    std::vector<std::string> calls;
  };
  const std::string refused = "Cannot merge pull request #7: ";
  const Case cases[] = {
      {"task not awaiting its merge",
       "active",
       viewed("OPEN"),
       false,
       refused + "task status is 'active', expected 'awaiting_merge'",
       {}},
      {"another branch's pull request",
       "awaiting_merge",
       viewed("OPEN", "feature/someone-else"),
       false,
       refused + "its head branch is 'feature/someone-else', not the task's branch 'feature/" + std::string(kTaskId) +
           "'",
       {kViewSeven}},
      {"no such pull request",
       "awaiting_merge",
       std::nullopt,
       false,
       refused + "the host has no such pull request",
       {kViewSeven}},
      {"gh refuses the merge", "awaiting_merge", viewed("OPEN"), true, "`gh` failed (exit ", {kViewSeven, kMergeSeven}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the replies and the call log of the case before. Otherwise "no such pull request",
    // which scripts no view, would be answered by the pr-view-7 file left from "another branch's
    // pull request".
    fs::remove_all(gh_dir_);
    fs::create_directories(gh_dir_);
    records::StateJson task = waiting_task();
    task.status = c.status;
    write_task(task, false);
    if (c.view) answer("pr-view-7", *c.view);
    if (c.merge_fails) answer("pr-merge-7", "", 1, "Pull request is not mergeable\n");
    // Compared as text rather than field by field, so an added event or a mere rewrite in another
    // form counts as a change too.
    const std::string before = read_text(folder() / "state.json");

    auto merged = merge_pull_request(app_, *state_, kTaskId, 7);
    ASSERT_FALSE(merged.has_value());
    // A prefix check, because the gh failure goes on with the exit code and gh's own message after
    // "(exit ".
    EXPECT_TRUE(merged.error().starts_with(c.expected)) << merged.error();
    EXPECT_EQ(read_text(folder() / "state.json"), before);
    // calls.log appears once gh has run. In the "active" case the folder was just recreated and gh
    // is not reached, so there is no log to read.
    EXPECT_EQ(fs::exists(gh_dir_ / "calls.log") ? gh_calls() : std::vector<std::string>{}, c.calls);
  }
}

// The merge command succeeds, but the view after it does not confirm the merge. The call as a
// whole still succeeds; the worktree, its branch and the recorded path stay, and an event holds
// the reason.
TEST_F(MergePullRequest, AMergeTheHostDoesNotReportKeepsTheWorktreeAndSaysWhy) {
  records::StateJson task = waiting_task();
  add_worktree(task);
  write_task(task);
  // Merged into a merge queue: the host still reports the pull request open.
  answer("pr-view-7", viewed("OPEN"));

  auto merged = merge_pull_request(app_, *state_, kTaskId, 7);
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_EQ(gh_calls(), (std::vector<std::string>{kViewSeven, kMergeSeven, kViewRecorded}));
  EXPECT_TRUE(fs::is_directory(worktree_dir()));
  EXPECT_TRUE(branch_exists(branch()));
  // The event type is worktree_removed even when nothing was removed; outcome tells the two apart
  // and detail carries the reason.
  const nlohmann::json kept = last_event("worktree_removed");
  EXPECT_EQ(kept["outcome"], "not_removed");
  EXPECT_EQ(kept["detail"], "the host reports pull request https://github.com/acme/app/pull/7 as 'OPEN', not merged");
  EXPECT_EQ(state().worktree_path, task.worktree_path);
}

// The pull request waited from pull-request mode; the builder switched the
// project to "Merge automatically" since. Merging it lands the work once, on
// the host: the local base gets no merge of its own, and the sync loop is
// asked to bring it after origin's and recount.
TEST_F(MergePullRequest, AfterASwitchToMergeModeThePullRequestLandsOnlyOnTheHost) {
  // Replaces the pull_request mode that SetUp committed, before the task is written, so the
  // command finds merge mode in the project while the task still waits for its pull request.
  write(".korvane/config.yaml",
        "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n    completion_mode: merge\n");
  commit_all("merge automatically");
  // Keeps origin's main level with the local one, so that what the scripted merge adds there is
  // the task's work.
  git({"push", "-q", "origin", "main"});
  records::StateJson task = waiting_task();
  add_worktree(task);
  write_task(task);
  const fs::path worktree(*task.worktree_path);
  // This file marks the work: the end of the test looks for it on the local main and on origin's.
  write_text(worktree / "src/login.txt", "form\n");
  git(worktree, {"add", "src/login.txt"});
  git(worktree, {"commit", "-q", "-m", "login form"});
  git(worktree, {"push", "-q", "origin", branch()});
  // The host's merge: origin's main takes the task branch.
  const fs::path merge = gh_dir_ / "pr-merge-7.run";
  // Stands in for the host: pushes the worktree's HEAD to main on origin and leaves the local main
  // alone. It runs inside the worktree, so the worktree must still exist when gh merge is called.
  write_text(merge, "#!/bin/sh\nexec git -C '" + worktree.string() + "' push -q origin HEAD:refs/heads/main\n");
  fs::permissions(merge, fs::perms::owner_all);
  answer("pr-view-7", viewed("MERGED"));
  // The test keeps its own share of the channel, so it can read the requests the command sends
  // through the handle.
  auto requests = std::make_shared<sync::SyncRequestChannel>();
  *state_->sync_orchestrator.lock() = std::make_shared<sync::SyncOrchestratorHandle>(requests);
  // Taken before the merge so that main_before..main lists just the commits the command adds to
  // the local base.
  const std::string main_before = rev("main");

  auto merged = merge_pull_request(app_, *state_, kTaskId, 7);
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_EQ(state().status, "completed");
  EXPECT_EQ(event_types(), (std::vector<std::string>{"pull_request_opened", "pull_request_merged", "worktree_removed",
                                                     "task_completed"}));
  // The removal follows the way the task was closed, by pull request, although the config now says
  // merge.
  EXPECT_EQ(last_event("worktree_removed")["reason"], "pull_request_mode");
  EXPECT_FALSE(fs::exists(worktree_dir()));
  // Past the local tip only the task's own bookkeeping: no second landing of the work.
  EXPECT_EQ(git({"log", "--format=%s", main_before + "..main"}),
            "chore(" + std::string(kTaskId) + "): commit task metadata");
  // cat-file -e fails when the path is not in that tree, so failure here means the work did not
  // reach the local main.
  EXPECT_FALSE(run(repo_, {"cat-file", "-e", "main:src/login.txt"}).success());
  EXPECT_EQ(git({"show", "origin/main:src/login.txt"}), "form");
  std::vector<sync::SyncRequest> queued;
  while (auto request = requests->try_receive()) queued.push_back(std::move(*request));
  // Exactly one request is queued. sync::PullRequest is a message to the sync loop, not a pull
  // request on the host.
  EXPECT_EQ(queued, (std::vector<sync::SyncRequest>{sync::PullRequest{"pull_request_merged"}}));
  *state_->sync_orchestrator.lock() = nullptr;
}

// By the time the fetch runs the host has merged, so a failure there must not turn the result into
// an error or leave the task waiting.
TEST_F(MergePullRequest, AFailedFetchAfterTheMergeOnlyWarns) {
  write_task(waiting_task());
  answer("pr-view-7", viewed("MERGED"));
  // Points origin at a path with no repository, so the fetch fails while the fake gh, which
  // answers from files, still reports the merge.
  git({"remote", "set-url", "origin", (root_ / "gone.git").string()});

  auto merged = merge_pull_request(app_, *state_, kTaskId, 7);
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_EQ(state().status, "completed");
}

// An empty ID, a malformed one and a well-formed one without a folder each get their own message,
// compared in full.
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
  // One check after the loop covers the three cases, since the log would keep a call from any of
  // them.
  EXPECT_TRUE(gh_calls().empty());
}

}  // namespace
}  // namespace korvane::pull_requests::testing
