// Task worktree removal against real git, with the git shim for failing removals.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "git_fixture.h"
#include "base/logging/log_capture.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/worktree_create.h"
#include "git/worktree/worktree_remove.h"

namespace korvane::worktree {
namespace {

using testing::GitCallRecorder;
using testing::GitRepoTest;
using testing::GitShim;
using ::testing::HasSubstr;
using testing::read_text;
using testing::ScopedEnv;
using testing::write_text;
namespace fs = std::filesystem;

// Retries still happen but without a pause between them. Branch deletion is on, so a branch that
// survives a call shows that the removal itself was refused. merged_into stays unset, which leaves
// out the check that the work is in the base.
const RemovalOptions kNoWait{
    .delete_branch = true, .retry_wait = std::chrono::milliseconds(0), .limits = GitTimeLimits{}};

// Makes worktrees with create_worktree, puts something in the way and calls remove_worktree. Many
// refusals come back as the value not_removed and not as an error, so the tests also read the
// captured log events to learn why nothing was deleted.
class WorktreeRemoveTest : public GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    // From here until scope_ is reset, what the code under test logs can be read from capture_.
    std::tie(pipeline_, capture_) = logging::LogCapture::pipeline();
    scope_.emplace(pipeline_);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, so logging is back to normal before the base fixture
    // cleans up.
    scope_.reset();
    GitRepoTest::TearDown();
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If creation
  // fails, the test goes on with an empty path.
  fs::path make_worktree(const std::string& id) {
    auto info = create_worktree(repo_, id, "main", std::nullopt, {});
    EXPECT_TRUE(info) << info.error();
    return info ? info->worktree_path : fs::path();
  }
  // The full ref name keeps a tag or remote branch of the same name from counting, and run lets a
  // missing branch be an answer instead of a failure.
  bool branch_exists(const std::string& branch) {
    return run(repo_, {"rev-parse", "--verify", "-q", "refs/heads/" + branch}).success();
  }
  // Matches the whole message, so a changed wording gives an empty list and the size checks fail.
  std::vector<logging::CapturedEvent> events_with(const std::string& message) {
    std::vector<logging::CapturedEvent> found;
    for (auto& event : capture_->events()) {
      if (event.message == message) found.push_back(event);
    }
    return found;
  }
  // The worktree's .korvane is a link to this folder, so a recursive delete that followed it would
  // empty the main checkout's copy. One nested file and one at the top stand for the rest.
  void expect_project_folder_intact() {
    EXPECT_EQ(read(".korvane/tasks/t1/state.json"), "{}\n");
    EXPECT_TRUE(fs::exists(repo_ / ".korvane/config.yaml"));
  }

  std::shared_ptr<logging::Pipeline> pipeline_;
  std::shared_ptr<logging::LogCapture> capture_;
  // Optional so that its lifetime can begin in SetUp and end in TearDown, not with the fixture
  // object.
  std::optional<logging::ScopedThreadPipeline> scope_;
};

TEST_F(WorktreeRemoveTest, RemovesThroughGitWithoutTouchingLinkTargets) {
  const fs::path wt = make_worktree("task-done-1");
  const fs::path outside = root_ / "tool-cache";
  write_text(outside / "kept.txt", "kept\n");
  // A second link besides .korvane, leading out of the repository: the removal must drop the link
  // and keep what it points to.
  fs::create_directory_symlink(outside, wt / "cache-link");

  auto outcome = remove_worktree(repo_, "task-done-1", kNoWait);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, RemovalOutcome::removed_via_git);
  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(wt)));
  EXPECT_FALSE(branch_exists("feature/task-done-1"));
  EXPECT_EQ(read_text(outside / "kept.txt"), "kept\n");
  expect_project_folder_intact();
  EXPECT_EQ(git({"worktree", "list", "--porcelain"}).find("task-done-1"), std::string::npos);
}

TEST_F(WorktreeRemoveTest, MissingFolderPrunesAndStillDeletesTheBranch) {
  // A branch with no worktree folder, as after somebody deleted the folder by hand.
  git({"branch", "feature/task-gone-1", "main"});
  GitCallRecorder recorder;
  auto outcome = remove_worktree(repo_, "task-gone-1", kNoWait);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, RemovalOutcome::nothing_to_remove);
  // Pruning makes git forget worktrees whose folders are gone; one still registered would keep its
  // branch from being deleted.
  EXPECT_TRUE(recorder.ran({"worktree", "prune"}));
  EXPECT_FALSE(branch_exists("feature/task-gone-1"));

  // Asked again: the branch is already gone, which is only a note.
  ::testing::internal::CaptureStderr();
  auto again = remove_worktree(repo_, "task-gone-1", kNoWait);
  const std::string notes = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(again);
  // The failed branch deletion does not change the outcome, so a removal can be repeated.
  EXPECT_EQ(*again, RemovalOutcome::nothing_to_remove);
  EXPECT_THAT(notes, HasSubstr("Note: git branch -D feature/task-gone-1 returned non-zero: error: branch"));
}

TEST_F(WorktreeRemoveTest, RefusesIdsThatEscapeTheWorktreesFolder) {
  // A real neighbour, so that an id resolving to a parent folder would have something to destroy.
  make_worktree("task-keep-1");
  // Joined to .korvane-worktrees, "" and "task-keep-1/.." give that folder itself, ".." the
  // repository, and "../.." and "x/../../.." the folder above it. An absolute "/tmp" replaces the
  // whole path when joined.
  for (const std::string id : {"", "..", "../..", "task-keep-1/..", "/tmp", "x/../../.."}) {
    GitCallRecorder recorder;
    auto outcome = remove_worktree(repo_, id, kNoWait);
    EXPECT_FALSE(outcome) << id;
    // The id is checked before any git call, so neither a prune nor a branch deletion has run.
    EXPECT_TRUE(recorder.calls().empty()) << id;
  }
  EXPECT_TRUE(fs::exists(repo_ / ".korvane-worktrees/task-keep-1/README.md"));
  expect_project_folder_intact();
  EXPECT_EQ(read("README.md"), "hello\n");
}

TEST_F(WorktreeRemoveTest, WorktreePathThatIsALinkIsLeftAlone) {
  const fs::path elsewhere = root_ / "elsewhere";
  write_text(elsewhere / "data.txt", "data\n");
  // A link behind the link: a delete that went through the task's path could reach the
  // repository's sources from here.
  fs::create_directory_symlink(repo_ / "src", elsewhere / "inner-link");
  fs::create_directories(repo_ / ".korvane-worktrees");
  fs::create_directory_symlink(elsewhere, repo_ / ".korvane-worktrees/task-odd-1");
  git({"branch", "feature/task-odd-1", "main"});
  auto outcome = remove_worktree(repo_, "task-odd-1", kNoWait);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, RemovalOutcome::not_removed);
  EXPECT_TRUE(fs::is_symlink(elsewhere / "inner-link"));
  EXPECT_EQ(read_text(elsewhere / "data.txt"), "data\n");
  // Branch deletion was asked for, but the branch stays as long as the worktree's place could not
  // be cleared.
  EXPECT_TRUE(branch_exists("feature/task-odd-1"));
}

TEST_F(WorktreeRemoveTest, ALinkedWorktreesFolderDeletesNothingBehindIt) {
  const fs::path victim = root_ / "victim";
  write_text(victim / "task-odd-2/precious.txt", "keep\n");
  fs::create_directory_symlink(repo_ / "src", victim / "task-odd-2/inner-link");
  // Here the parent is the link and the task's folder behind it is a real one, so a check of the
  // last path part alone would let it pass.
  fs::create_directory_symlink(victim, repo_ / ".korvane-worktrees");
  git({"branch", "feature/task-odd-2", "main"});
  GitCallRecorder recorder;
  auto outcome = remove_worktree(repo_, "task-odd-2", kNoWait);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, RemovalOutcome::not_removed);
  // Not even a prune runs, unlike for a folder that is simply missing.
  EXPECT_TRUE(recorder.calls().empty());
  EXPECT_EQ(read_text(victim / "task-odd-2/precious.txt"), "keep\n");
  EXPECT_TRUE(fs::is_symlink(victim / "task-odd-2/inner-link"));
  EXPECT_TRUE(branch_exists("feature/task-odd-2"));
  const auto refused = events_with("[worktree] worktree path refused; leaving it and whatever it points at in place");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].field("error"),
            "Worktree of task task-odd-2 refused: " + (repo_ / ".korvane-worktrees").string() + " is a symbolic link");
}

TEST_F(WorktreeRemoveTest, TheFallbackDeletesOnlyAWorktreeGitRegisters) {
  // A folder in the worktree's place that git did not make: git refuses it, and so does the fallback.
  write_text(repo_ / ".korvane-worktrees/task-plain-2/notes.txt", "mine\n");
  auto outcome = remove_worktree(repo_, "task-plain-2", kNoWait);
  ASSERT_TRUE(outcome) << outcome.error();
  // The direct removal deletes files by itself, without git's own refusals. It therefore asks
  // first whether git registers the folder for this repository, and otherwise leaves it.
  EXPECT_EQ(*outcome, RemovalOutcome::not_removed);
  EXPECT_EQ(read_text(repo_ / ".korvane-worktrees/task-plain-2/notes.txt"), "mine\n");
  EXPECT_EQ(events_with("[worktree] the folder is not a worktree git registers for this repository; leaving it in "
                        "place")
                .size(),
            1u);
  expect_project_folder_intact();
}

TEST_F(WorktreeRemoveTest, SurvivingLinkMeansNothingIsDeleted) {
  const fs::path wt = make_worktree("task-stuck-1");
  // An immutable folder: not even root can unlink the .korvane link in it.
  auto frozen = platform::run_process({.program = "chattr", .args = {"+i", wt.string()}});
  // The flag needs both the rights and a file system that supports it; without it the link would
  // come off and the test would prove nothing.
  if (!frozen || !frozen->success()) GTEST_SKIP() << "chattr +i is not available here";
  GitCallRecorder recorder;
  // The flag is taken off again right after this call, before any ASSERT can end the test and
  // leave a folder that cannot be deleted.
  auto outcome = remove_worktree(repo_, "task-stuck-1", kNoWait);
  (void)platform::run_process({.program = "chattr", .args = {"-i", wt.string()}});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, RemovalOutcome::not_removed);
  // With the link still in place git is not started at all, since its own delete would work on a
  // tree that leads into the main checkout.
  EXPECT_TRUE(recorder.calls().empty());
  EXPECT_TRUE(fs::is_symlink(wt / ".korvane"));
  EXPECT_TRUE(branch_exists("feature/task-stuck-1"));
  expect_project_folder_intact();
  const auto refused = events_with(
      "[worktree] pre-git reparse-point strip failed; refusing to run git worktree remove and leaving the "
      "directory in place to avoid deleting the main repo's .korvane through the surviving link");
  ASSERT_EQ(refused.size(), 1u);
  // The path is logged relative to the repository.
  EXPECT_EQ(refused[0].field("worktree"), ".korvane-worktrees/task-stuck-1");
  EXPECT_EQ(refused[0].field("link_stripped"), "false");
}

TEST_F(WorktreeRemoveTest, RetriesGitAndCleansTheRepositoryPathFromItsErrors) {
  make_worktree("task-retry-1");
  // The shim takes the place of git and fails the calls chosen by the variables below. Here the
  // first and second "worktree remove" fail and the third goes through, which is why the outcome
  // is still a removal by git.
  GitShim shim(root_ / "shim");
  ScopedEnv fail("KORVANE_GIT_SHIM_FAIL", "worktree remove");
  ScopedEnv which("KORVANE_GIT_SHIM_FAIL_CALLS", "1 2");
  ScopedEnv text("KORVANE_GIT_SHIM_FAIL_STDERR", "fatal: busy: " + repo_.string() + "/.korvane-worktrees/x");
  auto outcome = remove_worktree(repo_, "task-retry-1", kNoWait);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, RemovalOutcome::removed_via_git);
  const auto failed = events_with("[worktree] git worktree remove attempt failed");
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[1].field("attempt"), "2");
  // Only the repository path is cut from git's text, so the slash that followed it now leads.
  EXPECT_EQ(failed[1].field("git_stderr"), "fatal: busy: /.korvane-worktrees/x");
  EXPECT_EQ(failed[1].field("worktree"), ".korvane-worktrees/task-retry-1");
}

TEST_F(WorktreeRemoveTest, FallsBackToDirectRemovalNamingLockHolders) {
  const fs::path wt = make_worktree("task-locked-1");
  // The open file makes this very process a holder of the worktree, so the log can be checked for
  // a pid the test knows. On Linux it does not stop the deletion.
  const int held = ::open((wt / "README.md").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  GitShim shim(root_ / "shim");
  // No call numbers are given this time, so every attempt fails and the fallback is reached after
  // the third.
  ScopedEnv fail("KORVANE_GIT_SHIM_FAIL", "worktree remove");
  ScopedEnv text("KORVANE_GIT_SHIM_FAIL_STDERR", "error: failed to delete");
  auto outcome = remove_worktree(repo_, "task-locked-1", kNoWait);
  ::close(held);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, RemovalOutcome::removed_via_fallback);
  EXPECT_FALSE(fs::exists(wt));
  expect_project_folder_intact();
  const auto fallback =
      events_with("[worktree] git worktree remove failed after retries; falling back to junction-safe direct removal");
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_THAT(fallback[0].field("lock_holders").value_or(""), HasSubstr("(pid " + std::to_string(::getpid()) + ")"));
  // The summary keeps the number, exit code and stderr of the attempts, so the last one shows that
  // all three were made.
  EXPECT_THAT(fallback[0].field("git_attempts").value_or(""), HasSubstr("#3 exit=1 stderr=error: failed to delete"));
  int prunes = 0;
  // The direct removal deletes the folder behind git's back, and one prune then clears the
  // registration. The shim writes its arguments in brackets, hence the pattern.
  for (const auto& line : shim.calls()) prunes += line.find("[worktree] [prune]") != std::string::npos ? 1 : 0;
  EXPECT_EQ(prunes, 1);
}

TEST_F(WorktreeRemoveTest, AfterAMergeDeletesNothingUntilTheWorkIsInTheBase) {
  const fs::path wt = make_worktree("task-merge-1");
  const std::string tip = commit_on("feature/task-merge-1", {{"feature.txt", "new\n"}});
  // The commit moved the branch without updating this worktree's files; the reset brings them
  // level, so the worktree does not look dirty for the wrong reason.
  git(wt, {"reset", "-q", "--hard", tip});
  RemovalOptions after_merge = kNoWait;
  // Turns on the check that the branch's work is in main before anything is deleted.
  after_merge.merged_into = "main";

  // The branch has a change main does not: nothing goes.
  auto early = remove_worktree(repo_, "task-merge-1", after_merge);
  // Work not yet merged is an outcome and not an error, so the caller can simply try again later.
  ASSERT_TRUE(early);
  EXPECT_EQ(*early, RemovalOutcome::not_removed);
  EXPECT_TRUE(fs::exists(wt / "feature.txt"));
  EXPECT_TRUE(branch_exists("feature/task-merge-1"));

  // Squashed into main, but the worktree still holds uncommitted work.
  commit_on("main", {{"feature.txt", "new\n"}}, "squash");
  // An untracked file is enough to hold the removal back, because it exists nowhere but in this
  // folder.
  write_text(wt / "unsaved.txt", "draft\n");
  auto dirty = remove_worktree(repo_, "task-merge-1", after_merge);
  ASSERT_TRUE(dirty);
  EXPECT_EQ(*dirty, RemovalOutcome::not_removed);
  EXPECT_TRUE(fs::exists(wt / "unsaved.txt"));

  fs::remove(wt / "unsaved.txt");
  // The squash is a separate commit on main, so the branch tip is still no ancestor of it. The
  // removal goes through because main has the same change, not because the histories meet.
  auto merged = remove_worktree(repo_, "task-merge-1", after_merge);
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, RemovalOutcome::removed_via_git);
  EXPECT_FALSE(branch_exists("feature/task-merge-1"));
  expect_project_folder_intact();
}

}  // namespace
}  // namespace korvane::worktree
