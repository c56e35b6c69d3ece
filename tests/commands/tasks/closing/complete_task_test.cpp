// complete_task and mark_pull_request_merged over real repositories: a merge
// that lands, a merge that conflicts, a base branch that only takes pull
// requests, the pull-request shapes, and the metadata commit.
#include "commands/tasks/closing/complete_task.h"

#include <unistd.h>

#include "base/text_lines.h"
#include "commands/tasks/closing/closing_fixture.h"
#include "store/config/config_file.h"
#include "pipeline/release/completion/complete_task.h"
#include "store/task_store/state_file.h"

namespace korvane::commands::tasks {
namespace {

namespace fs = std::filesystem;

using closing::testing::ClosingTest;
using closing::testing::kTaskId;
using closing::testing::read_text;
using closing::testing::write_text;
using release::commit_task_artifacts;
using worktree::testing::ScopedEnv;

// Leaves completion_mode out. Tests that write this config expect a merge, so they also pin merge
// as the mode used when none is set.
constexpr const char* kMergeConfig = "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n";
// Same project with the mode spelled out, for tests that start in pull-request mode. Tests in
// which origin refuses the push start from kMergeConfig and reach the mode through a switch during
// completion.
constexpr const char* kPullRequestConfig =
    "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n    completion_mode: pull_request\n";

class CompleteTask : public ClosingTest {
 protected:
  // A task in release whose worktree branch changes src/app.txt.
  records::StateJson released_task(const std::string& change = "one\ntwo\nthree\nfour\n") {
    write(".korvane/config.yaml", kMergeConfig);
    commit_all("configured");
    // Origin is made before the task is written, so the commit holding the task folder stays local
    // and main is ahead of origin. The check that main still differs from origin after a refused
    // push depends on this order.
    make_origin();
    records::StateJson task = base_state("active", "release");
    // Has to come before write_task: the worktree path and base branch it puts into the task must
    // be in the state.json that complete_task reads.
    add_worktree(task);
    write_task(task);
    write_text(worktree_dir() / "src/app.txt", change);
    git(worktree_dir(), {"commit", "-q", "-am", "work"});
    // Puts the task's branch on origin, so a completed merge has a remote branch to delete and can
    // record remote_branch_deleted.
    git(worktree_dir(), {"push", "-q", "origin", branch()});
    return task;
  }

  // Refuses every push to main on origin with the hosting side's words.
  void require_pull_requests_on_origin() {
    const fs::path hook = origin_ / "hooks/pre-receive";
    // Git feeds a pre-receive hook one "old new ref" line per pushed ref and rejects the whole
    // push when the hook exits non-zero. A push of the task's branch never matches refs/heads/main
    // and goes through, so a pull request can still be opened. What the hook writes to stderr is
    // relayed to the pushing side, where the completion can read it.
    write_text(hook,
               "#!/bin/sh\nwhile read old new ref; do\n  if [ \"$ref\" = refs/heads/main ]; then\n"
               "    echo 'GH006: Protected branch update failed: Changes must be made through a pull request.' >&2\n"
               "    exit 1\n  fi\ndone\n");
    // Git ignores a hook that is not executable; without this the push to main would be accepted
    // and the test would see a plain merge.
    fs::permissions(hook, fs::perms::owner_all);
  }

  // A stand-in `gh` first on PATH that answers from nothing, opens one pull
  // request and reports every pull request merged from the task's branch.
  std::unique_ptr<ScopedEnv> fake_gh(const std::string& url) {
    const fs::path bin = root_ / "bin";
    // The script appends its arguments to gh.log joined by spaces, so tests search for a flat
    // string such as "pr create --head=...". It picks its answer by the first two words, and an
    // unlisted command exits 1. The reply to "pr create" has a progress line before the URL and a
    // blank line after it, so the caller has to pick the URL out of the output.
    write_text(bin / "gh", "#!/bin/sh\necho \"$@\" >> \"" + (root_ / "gh.log").string() +
                               "\"\ncase \"$1 $2\" in\n  'api user') echo builder ;;\n  'pr list') echo '[]' ;;\n"
                               "  'pr create') echo 'Creating pull request'; echo '" +
                               url + "'; echo ;;\n  'pr view') echo '{\"state\":\"MERGED\",\"headRefName\":\"feature/" +
                               std::string(kTaskId) + "\"}' ;;\n  *) exit 1 ;;\nesac\n");
    fs::permissions(bin / "gh", fs::perms::owner_all);
    return std::make_unique<ScopedEnv>("PATH", bin.string() + ":" + std::getenv("PATH"));
  }
};

TEST_F(CompleteTask, MergeModeLandsTheWorkAndCleansUp) {
  released_task();
  auto task = complete_task(app_, *state_, kTaskId);
  ASSERT_TRUE(task.has_value()) << task.error();
  EXPECT_EQ(task->status, "completed");

  // The list is compared whole, so an added, missing or reordered event fails here. The merge is
  // recorded before the worktree and the remote branch go, and completion comes last.
  EXPECT_EQ(event_types(), (std::vector<std::string>{"worktree_merged", "worktree_removed", "remote_branch_deleted",
                                                     "task_completed"}));
  const nlohmann::json merged = last_event("worktree_merged");
  EXPECT_EQ(merged["base_branch"], "main");
  EXPECT_EQ(merged["files_changed"], 1);
  EXPECT_EQ(merged["lines_added"], 1);
  EXPECT_EQ(last_event("worktree_removed")["outcome"], "removed_via_git");
  const records::StateJson after = state();
  // The task no longer points at a worktree once the folder is gone; both fields are cleared
  // together.
  EXPECT_FALSE(after.worktree_path);
  EXPECT_FALSE(after.worktree_base_branch);

  EXPECT_EQ(show("main", "src/app.txt"), "one\ntwo\nthree\nfour\n");
  // Reads the same file from origin's main: the merge was pushed, not just made locally.
  EXPECT_EQ(run(origin_, {"show", "main:src/app.txt"}).out, "one\ntwo\nthree\nfour\n");
  EXPECT_FALSE(fs::exists(worktree_dir()));
  EXPECT_FALSE(branch_exists(branch()));
  EXPECT_FALSE(origin_has_branch(branch()));
  // The outer braces are the vector, the next pair one JSON object, the innermost its key and
  // value. The comparison therefore asks for exactly one emission with exactly this payload.
  const std::vector<nlohmann::json> advanced = {{{"baseBranch", "main"}}};
  EXPECT_EQ(emitted("korvane:base-branch-advanced"), advanced);

  // The merge commit is published already, so it is not rewritten: the
  // metadata follows in a commit of its own on top of it.
  EXPECT_EQ(show("main", ".korvane/tasks/" + std::string(kTaskId) + "/state.json"), read_text(folder() / "state.json"));
  // The parent of local main is the commit origin holds, so the metadata commit sits one ahead and
  // was not pushed with the merge.
  EXPECT_EQ(git({"rev-parse", "main~1"}), git(origin_, {"rev-parse", "main"}));
  EXPECT_EQ(git({"log", "-1", "--format=%s", "main"}), "chore(" + std::string(kTaskId) + "): commit task metadata");
  const auto completed = telemetry_->of("task.completed");
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0]["completion_outcome"], "merge");
  EXPECT_FALSE(completed[0].contains("pr_url_recorded"));
  // Shows that the task's creation time was parsed. AnUnreadableCreationTimeLeavesOutTheDuration
  // covers the opposite case, where the key is absent.
  EXPECT_GT(completed[0]["duration_ms"].get<std::int64_t>(), 0);
}

// This test does not call make_origin, so the merge has nowhere to be published and its commit may
// still be rewritten to take in the task folder.
TEST_F(CompleteTask, AnUnpublishedMergeCarriesTheMetadataItself) {
  write(".korvane/config.yaml", kMergeConfig);
  commit_all("configured");
  records::StateJson task = base_state("active", "release");
  add_worktree(task);
  write_task(task);
  write_text(worktree_dir() / "src/app.txt", "changed\n");
  git(worktree_dir(), {"commit", "-q", "-am", "work"});
  const std::string before = rev("main");

  ASSERT_TRUE(complete_task(app_, *state_, kTaskId).has_value());
  // One new commit, not two: the parent of main is the tip from before the call. The merge test
  // above finds the published merge at main~1 instead, with the metadata commit on top.
  EXPECT_EQ(rev("main~1"), before);
  EXPECT_EQ(git({"log", "-1", "--format=%s", "main"}), "Fix the login (" + std::string(kTaskId) + ")");
  EXPECT_EQ(show("main", ".korvane/tasks/" + std::string(kTaskId) + "/state.json"), read_text(folder() / "state.json"));
  // last_event yields something other than an object when no event has the type. Nothing was
  // pushed here, so no remote branch deletion may be recorded.
  EXPECT_FALSE(last_event("remote_branch_deleted").is_object());
}

TEST_F(CompleteTask, AConflictedMergeBlocksTheCompletion) {
  released_task("one\nTWO from the task\nthree\n");
  // Main changes the same second line that the task's branch changed, and does so after the branch
  // was cut. Git cannot pick a side, so src/app.txt is the one conflicted path.
  write("src/app.txt", "one\nTWO from main\nthree\n");
  commit_all("main moves on");

  auto task = complete_task(app_, *state_, kTaskId);
  ASSERT_FALSE(task.has_value());
  EXPECT_TRUE(task.error().starts_with("ERR_RELEASE_BLOCKED:")) << task.error();
  const records::StateJson after = state();
  EXPECT_EQ(after.status, "active");
  // The conflict is the single event: no switch to pull-request mode, no removal and no completion
  // are recorded next to it.
  EXPECT_EQ(event_types(), std::vector<std::string>{"worktree_merge_conflict"});
  EXPECT_EQ(last_event("worktree_merge_conflict")["paths"], nlohmann::json::array({"src/app.txt"}));
  // A blocked completion cleans nothing up. The recorded path, the folder and the branch stay, so
  // the task's work can still be reached and the merge tried again.
  EXPECT_TRUE(after.worktree_path);
  EXPECT_TRUE(fs::is_directory(worktree_dir()));
  EXPECT_TRUE(branch_exists(branch()));
  const auto blocked = emitted("korvane:release-blocked");
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked[0]["reason"], "conflict");
  EXPECT_EQ(blocked[0]["paths"], nlohmann::json::array({"src/app.txt"}));
  EXPECT_TRUE(telemetry_->of("task.completed").empty());
}

TEST_F(CompleteTask, APullRequestOnlyBaseWithoutGhIsABlockedReleaseNotACompletion) {
  released_task();
  require_pull_requests_on_origin();
  // Taken after released_task, so it includes the local commit that origin lacks. Undoing the
  // merge must return main to this commit; resetting to origin's main would lose that one.
  const std::string main_before = rev("main");
  ScopedEnv path("PATH", "/usr/bin:/bin");  // no gh here

  // The mode is now pull_request and no pull request exists: refused, not completed.
  auto task = complete_task(app_, *state_, kTaskId);
  ASSERT_FALSE(task.has_value());
  EXPECT_TRUE(task.error().starts_with("Cannot complete this task: it is in pull-request completion mode"))
      << task.error();
  // The refused push first switches the mode; then, without gh, no pull request can be resolved,
  // and that failure is recorded as worktree_merge_failed. Both events are kept although the call
  // as a whole returns an error.
  EXPECT_EQ(event_types(), (std::vector<std::string>{"completion_mode_switched", "worktree_merge_failed"}));
  EXPECT_NE(last_event("worktree_merge_failed")["error"].get<std::string>().find("Cannot resolve a pull request"),
            std::string::npos);
  EXPECT_EQ(state().status, "active");
  // The switch is written to the project's config file, not just held for this call. That is why
  // the test has to write kMergeConfig again before its second attempt.
  EXPECT_EQ(config::configured_completion_mode(repo_ / ".korvane"), "pull_request");
  // The merge is off the local base again; the base's own unpublished commit stays.
  EXPECT_EQ(rev("main"), main_before);
  EXPECT_NE(rev("main"), git(origin_, {"rev-parse", "main"}));
  EXPECT_TRUE(fs::is_directory(worktree_dir()));

  // Back in merge mode the recorded failed attempt still blocks a completion.
  write(".korvane/config.yaml", kMergeConfig);
  // Starts from the state the first call left on disk, so the worktree_merge_failed event is still
  // in it when the second call decides.
  records::StateJson blocked = state();
  blocked.worktree_base_branch.reset();
  write_state(blocked);
  auto again = complete_task(app_, *state_, kTaskId);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(again.error().starts_with("ERR_RELEASE_BLOCKED:")) << again.error();
}

TEST_F(CompleteTask, APullRequestOnlyBaseOpensThePullRequestAndWaits) {
  released_task();
  require_pull_requests_on_origin();
  auto gh = fake_gh("https://github.com/acme/app/pull/7");

  auto task = complete_task(app_, *state_, kTaskId);
  ASSERT_TRUE(task.has_value()) << task.error();
  // The call succeeds without completing the task: it hands over to the pull request, and the
  // check at the end confirms that no task.completed is tracked yet.
  EXPECT_EQ(task->status, "awaiting_merge");
  EXPECT_EQ(event_types(),
            (std::vector<std::string>{"completion_mode_switched", "pull_request_opened", "task_awaiting_merge"}));
  EXPECT_EQ(last_event("pull_request_opened")["url"], "https://github.com/acme/app/pull/7");
  EXPECT_EQ(last_event("task_awaiting_merge")["pr_url"], "https://github.com/acme/app/pull/7");
  EXPECT_NE(read_text(folder() / "task.md").find("status: awaiting_merge"), std::string::npos);
  const auto remediated = emitted("korvane:pr-required-remediated");
  ASSERT_EQ(remediated.size(), 1u);
  EXPECT_EQ(remediated[0]["switchedMode"], true);
  EXPECT_NE(read_text(root_ / "gh.log").find("pr create --head=" + branch() + " --title=Fix the login"),
            std::string::npos);
  EXPECT_TRUE(telemetry_->of("task.completed").empty());
}

TEST_F(CompleteTask, WhatOthersWriteDuringThePullRequestHandOverStays) {
  released_task();
  require_pull_requests_on_origin();
  auto gh = fake_gh("https://github.com/acme/app/pull/7");
  // Tool calls land while git runs: during the merge and while the merge is
  // taken off the local base again.
  worktree::testing::GitCallRecorder calls(
      [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
        // The completion runs symbolic-ref twice on this path, once for the merge and once for
        // undoing it, so the note is written twice. Returning nullopt afterwards lets the real git
        // command run.
        if (worktree::testing::starts_with_words(command, {"symbolic-ref"})) {
          auto written = task_store::update_state_json(folder(), [](records::StateJson& current) -> Result<void> {
            current.events.push_back({{"type", "agent_note"}, {"timestamp", "2026-01-02T00:00:00Z"}});
            // A field outside the event list, so the test also catches a completion that merges
            // events but writes back its own older copy of the other fields.
            current.size_points = 2;
            return {};
          });
          EXPECT_TRUE(written.has_value());
        }
        return std::nullopt;
      });
  auto task = complete_task(app_, *state_, kTaskId);
  ASSERT_TRUE(task.has_value()) << task.error();
  // One note lands before completion_mode_switched and one after it. Both survive, which holds
  // only if the completion's later writes build on what is on disk at that moment rather than on
  // the state it loaded at the start.
  EXPECT_EQ(event_types(), (std::vector<std::string>{"agent_note", "completion_mode_switched", "agent_note",
                                                     "pull_request_opened", "task_awaiting_merge"}));
  EXPECT_EQ(state().size_points, 2u);
  EXPECT_EQ(state().status, "awaiting_merge");
}

TEST_F(CompleteTask, PullRequestShapesDecideBeforeAnyRelease) {
  struct Case {
    std::vector<std::string> events;
    std::string status;
  };
  // The newest pull-request event decides. For opened, closed, opened the last event is an
  // opening, so the task waits again; for opened, merged the work has landed and the task
  // completes with no merge of its own.
  const std::vector<Case> cases = {
      // A pull request closed unmerged carries nothing: the task does not wait behind it, and
      // with no merge of its work anywhere the completion gate refuses it ("refused").
      {{"pull_request_opened", "pull_request_closed"}, "refused"},
      {{"pull_request_opened", "pull_request_closed", "pull_request_opened"}, "awaiting_merge"},
      {{"pull_request_opened", "pull_request_merged"}, "completed"},
  };
  for (const Case& c : cases) {
    // The two-event cases end in different types and can be named by them. The three-event case
    // ends in pull_request_opened, so it gets a name of its own.
    SCOPED_TRACE(c.events.size() == 3 ? "reopened" : c.events.back());
    records::StateJson task = base_state("active", "release");
    for (const std::string& type : c.events) {
      task.events.push_back({{"type", type}, {"timestamp", "2026-01-02T00:00:00Z"}, {"url", "https://x/pull/1"}});
    }
    // Replaces the state left by the previous case, so the cases do not build on one another.
    write_task(task, false);
    auto done = complete_task(app_, *state_, kTaskId);
    if (c.status == "refused") {
      ASSERT_FALSE(done.has_value());
      EXPECT_TRUE(done.error().starts_with("ERR_RELEASE_BLOCKED:")) << done.error();
      EXPECT_EQ(state().status, "active");
      continue;
    }
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(done->status, c.status);
    if (c.status == "awaiting_merge") {
      // A second call answers the task and writes nothing.
      const std::string before = read_text(folder() / "state.json");
      auto again = complete_task(app_, *state_, kTaskId);
      ASSERT_TRUE(again.has_value()) << again.error();
      EXPECT_EQ(read_text(folder() / "state.json"), before);
    }
  }
}

// A mode the release cannot act on is refused before anything is merged or recorded.
TEST_F(CompleteTask, AnUnknownCompletionModeIsRefusedAndNothingIsDone) {
  released_task();
  // Written after released_task has committed the valid config and left uncommitted, so the
  // refusal shows that the mode is read from the file in the working tree.
  write(".korvane/config.yaml",
        "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n    completion_mode: squash\n");
  const std::string main_before = rev("main");
  // Comparing the file's text rather than chosen fields also catches a changed timestamp or an
  // added event.
  const std::string before = read_text(folder() / "state.json");
  auto done = complete_task(app_, *state_, kTaskId);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(),
            "Cannot complete this task: Invalid defaults.completion_mode: \"squash\". Must be "
            "\"merge\" or \"pull_request\"");
  EXPECT_EQ(read_text(folder() / "state.json"), before);
  EXPECT_EQ(rev("main"), main_before);
  EXPECT_TRUE(fs::is_directory(worktree_dir()));
  EXPECT_TRUE(branch_exists(branch()));
  EXPECT_TRUE(telemetry_->of("task.completed").empty());
}

TEST_F(CompleteTask, PullRequestModeWithoutAPullRequestIsRefused) {
  write(".korvane/config.yaml", kPullRequestConfig);
  records::StateJson task = base_state("active", "release");
  // Names a base branch without a worktree or a pull_request_opened event, so the refusal comes
  // from the missing pull request and leaves the state file as it was.
  task.worktree_base_branch = "main";
  write_task(task);
  const std::string before = read_text(folder() / "state.json");
  auto done = complete_task(app_, *state_, kTaskId);
  ASSERT_FALSE(done.has_value());
  EXPECT_TRUE(done.error().starts_with("Cannot complete this task: it is in pull-request completion mode"));
  EXPECT_EQ(read_text(folder() / "state.json"), before);
}

TEST_F(CompleteTask, MarkPullRequestMergedCompletesAndRemovesTheWorktree) {
  write(".korvane/config.yaml", kPullRequestConfig);
  records::StateJson task = base_state("awaiting_merge", "release");
  add_worktree(task);
  task.events.push_back(
      {{"type", "pull_request_opened"}, {"timestamp", "2026-01-02T00:00:00Z"}, {"url", "https://x/pull/3"}});
  write_task(task);
  auto gh = fake_gh("https://x/pull/3");

  auto done = mark_pull_request_merged(app_, *state_, kTaskId);
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->status, "completed");
  // There is no worktree_merged or remote_branch_deleted here: the host did the merge, and this
  // path records the merged pull request and removes the local worktree.
  EXPECT_EQ(event_types(), (std::vector<std::string>{"pull_request_opened", "pull_request_merged", "worktree_removed",
                                                     "task_completed"}));
  EXPECT_EQ(last_event("pull_request_merged")["pr_url"], "https://x/pull/3");
  EXPECT_EQ(last_event("worktree_removed")["reason"], "pull_request_mode");
  EXPECT_FALSE(fs::exists(worktree_dir()));
  // The host was asked about the recorded pull request before anything went.
  EXPECT_NE(read_text(root_ / "gh.log").find("pr view https://x/pull/3 --json state,url,headRefName"),
            std::string::npos);
  EXPECT_EQ(telemetry_->of("task.completed")[0]["completion_outcome"], "pull_request");
  EXPECT_EQ(telemetry_->of("task.completed")[0]["pr_url_recorded"], true);

  write_task(base_state("active", "release"));
  auto refused = mark_pull_request_merged(app_, *state_, kTaskId);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Cannot record PR merge: task status is 'active', expected 'awaiting_merge'");
}

class CommitTaskArtifacts : public ClosingTest {
 protected:
  // Counts the whole history up to HEAD, so the tests compare it with a count taken beforehand
  // instead of with a fixed number.
  int commit_count() { return std::stoi(git({"rev-list", "--count", "HEAD"})); }
};

TEST_F(CommitTaskArtifacts, CommitsOnlyTheTaskFolderAndOnlyWhenItChanged) {
  // false leaves the task folder uncommitted, so the first commit_task_artifacts call has
  // something to commit.
  write_task(base_state("completed", "release"), false);
  // The builder's own work, one change staged and one not: neither joins the metadata commit.
  write("README.md", "builder's own edit\n");
  write("staged.txt", "staged by the builder\n");
  git({"add", "staged.txt"});
  const int before = commit_count();
  commit_task_artifacts(repo_, kTaskId, {});
  EXPECT_EQ(commit_count(), before + 1);
  EXPECT_EQ(git({"log", "-1", "--format=%s"}), "chore(" + std::string(kTaskId) + "): commit task metadata");
  const std::string committed = git({"show", "--name-only", "--format=", "HEAD"});
  for (const auto file : split_lines(committed))
    EXPECT_TRUE(file.starts_with(".korvane/tasks/" + std::string(kTaskId) + "/")) << file;
  // Porcelain status has two columns, index then working tree. README.md is changed but unstaged,
  // which git prints as " M"; the git helper trims the leading space of its output. staged.txt is
  // still "A ", so the builder's index survived the metadata commit.
  EXPECT_EQ(git({"status", "--porcelain"}), "M README.md\nA  staged.txt");
  // The folder now matches HEAD, so a second call must not add an empty commit.
  commit_task_artifacts(repo_, kTaskId, {});
  EXPECT_EQ(commit_count(), before + 1);
}

TEST_F(CommitTaskArtifacts, ALocalOnlyProjectFolderIsNeverCommitted) {
  write(".gitignore", ".korvane\n");
  // Ignore rules do not apply to files git already tracks. The folder has to leave the index too,
  // or changes below .korvane would still show up as something to commit.
  git({"rm", "-r", "-q", "--cached", ".korvane"});
  commit_all("local only");
  write_task(base_state("completed", "release"), false);
  const int before = commit_count();
  commit_task_artifacts(repo_, kTaskId, {});
  EXPECT_EQ(commit_count(), before);
}

TEST_F(CompleteTask, AnUnreadableCreationTimeLeavesOutTheDuration) {
  records::StateJson task = base_state("active", "release");
  task.created_at = "yesterday";
  // A recorded merge with the note nothing_to_merge lets the task complete without a worktree, and
  // the note itself becomes the completion_outcome checked below.
  task.events.push_back(
      {{"type", "worktree_merged"}, {"timestamp", "2026-01-02T00:00:00Z"}, {"note", "nothing_to_merge"}});
  write_task(task);
  ASSERT_TRUE(complete_task(app_, *state_, kTaskId).has_value());
  const auto completed = telemetry_->of("task.completed");
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0]["completion_outcome"], "nothing_to_merge");
  // The key is left out rather than reported as zero, and the bad creation time does not stop the
  // completion.
  EXPECT_FALSE(completed[0].contains("duration_ms"));
}

}  // namespace
}  // namespace korvane::commands::tasks
