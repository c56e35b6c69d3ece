// Squash-merging task branches into the base against real repositories.
#include "git/worktree/branch_merge.h"

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "git/worktree/merge_tree.h"

namespace korvane::worktree {
namespace {

using testing::fail_to_start;
using testing::GitCallRecorder;
using testing::GitRepoTest;
using testing::ScopedEnv;
namespace fs = std::filesystem;

// Every test starts with main checked out in repo_ and feature/t1 at the same commit, so the
// branch has nothing to merge until commit_on adds to it. Because commit_on moves only refs, a
// test can build diverging histories without disturbing the checkout, whose handling is half of
// what is tested here.
class BranchMergeTest : public GitRepoTest {
 protected:
  // The parent goes first because it creates the repository and the initial commit that both the
  // branch and base_ need.
  void SetUp() override {
    GitRepoTest::SetUp();
    git({"branch", "feature/t1"});
    base_ = rev("main");
  }

  // For tests that expect the merge to end without an error. An error fails the test and is
  // replaced by a conflict, so callers can still inspect a value instead of stopping on an empty
  // result.
  MergeOutcome merge(std::string_view base = "main") {
    auto outcome = merge_worktree(repo_, "t1", base, title(), {});
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    return outcome.value_or(MergeOutcome{MergeConflict{"error"}});
  }

  // Any other outcome records a failure and yields an empty string, so the caller's comparison
  // fails too instead of dereferencing null.
  std::string conflict_message(const MergeOutcome& outcome) {
    const auto* conflict = std::get_if<MergeConflict>(&outcome);
    EXPECT_NE(conflict, nullptr);
    return conflict ? conflict->message : "";
  }

  std::string stash_list() { return git({"stash", "list"}); }
  // As the release reads it: the first heading of the task's own task.md.
  std::optional<std::string> title() { return first_task_heading(read(".korvane/tasks/t1/task.md")); }

  // Tip of main before the merge. A test that advances main itself has to read it again before
  // comparing, or a refused merge would look like a moved ref.
  std::string base_;
};

TEST_F(BranchMergeTest, NoCommitsBeyondTheBaseIsNothingToMerge) {
  GitCallRecorder recorder;
  EXPECT_TRUE(std::holds_alternative<MergeNothingToMerge>(merge()));
  // The outcome alone would not show the shortcut; the recorder proves that no merge was even
  // computed.
  EXPECT_FALSE(recorder.ran({"merge-tree"}));
  EXPECT_EQ(rev("main"), base_);
}

TEST_F(BranchMergeTest, OneSquashCommitOnTheBaseWithTheTaskTitle) {
  git({"checkout", "-q", "-b", "other"});  // the base is not checked out
  commit_on("feature/t1", {{"src/app.txt", "one\ntwo\nthree\nfour\n"}}, "step 1");
  commit_on("feature/t1", {{"src/new.txt", "new\n"}}, "step 2");
  GitCallRecorder recorder;
  ASSERT_TRUE(std::holds_alternative<MergeMerged>(merge()));
  const std::string tip = rev("main");
  // The ^@ suffix lists all parents of a commit, one per line. Equality with a single hash
  // therefore proves both the parent and that there is only one: a squash, not a merge commit.
  EXPECT_EQ(git({"rev-parse", tip + "^@"}), base_);
  EXPECT_EQ(git({"log", "-1", "--format=%B", tip}),
            "Fix the login form (t1)\n\nSquashed merge of feature/t1 into main. All intermediate commits made on "
            "the feature branch are collapsed into this single commit.");
  // Read from the commit rather than from disk, since the working tree belongs to the other
  // branch.
  EXPECT_EQ(show(tip, "src/new.txt"), "new\n");
  EXPECT_EQ(show(tip, "src/app.txt"), "one\ntwo\nthree\nfour\n");
  // The checkout on another branch was left alone: no stash, no read-tree.
  EXPECT_FALSE(recorder.ran({"stash"}));
  EXPECT_FALSE(recorder.ran({"read-tree", "-m"}));
  EXPECT_EQ(stash_list(), "");
  EXPECT_EQ(git({"status", "--porcelain"}), "");
}

TEST_F(BranchMergeTest, TaskChangesUnderTheProjectFolderNeverReachTheBase) {
  commit_on("feature/t1", {{".korvane/tasks/t1/state.json", "{\"task\":true}\n"}});
  ASSERT_TRUE(std::holds_alternative<MergeMerged>(merge()));
  // The trees are identical while the commits differ: the task's only change was dropped, yet a
  // squash commit is still recorded on the base.
  EXPECT_EQ(rev("main^{tree}"), rev(base_ + "^{tree}"));
  EXPECT_NE(rev("main"), base_);
}

TEST_F(BranchMergeTest, ConflictsOnlyInTheProjectFolderMergeKeepingTheBasesFolder) {
  commit_on("main", {{".korvane/config.yaml", "base: side\n"}});
  base_ = rev("main");
  // commit_on moved main without touching index or files, so the checkout still holds the old
  // content. Without this reset that difference would count as local edits and the merge would
  // have to stash them.
  git({"reset", "-q", "--hard"});
  // The branch still forks from the initial commit, so config.yaml is now changed on both sides,
  // while src/task.txt merges without trouble.
  commit_on("feature/t1", {{".korvane/config.yaml", "task: side\n"}, {"src/task.txt", "work\n"}});
  ASSERT_TRUE(std::holds_alternative<MergeMerged>(merge()));
  EXPECT_EQ(show("main", ".korvane/config.yaml"), "base: side\n");
  EXPECT_EQ(show("main", "src/task.txt"), "work\n");
  // The checkout has to follow the ref: it keeps the base's config and gains the task's new file.
  EXPECT_EQ(read(".korvane/config.yaml"), "base: side\n");
  EXPECT_EQ(read("src/task.txt"), "work\n");
}

TEST_F(BranchMergeTest, ASourceConflictListsEveryConflictedPath) {
  commit_on("main", {{".korvane/config.yaml", "base\n"}, {"src/app.txt", "one\nBASE\nthree\n"}});
  base_ = rev("main");
  git({"reset", "-q", "--hard"});
  // Both sides rewrite line two of app.txt, a conflict outside the project folder. That stops the
  // merge, and the config conflict, which alone would be settled in the base's favour, is then
  // listed as well.
  commit_on("feature/t1", {{".korvane/config.yaml", "task\n"}, {"src/app.txt", "one\nTASK\nthree\n"}});
  const std::string message = conflict_message(merge());
  // merge-tree's own messages go to its informational section, not stderr.
  EXPECT_EQ(message, "Conflicted paths:\n  .korvane/config.yaml\n  src/app.txt");
  EXPECT_EQ(rev("main"), base_);
}

TEST_F(BranchMergeTest, AnOldGitIsAConflictWithTheVersionText) {
  commit_on("feature/t1", {{"src/new.txt", "n"}});
  testing::GitShim shim(root_ / "shim");
  // Together these settings make merge-tree exit with 129, git's code for wrong usage, and print
  // the old three-tree usage line, as a git without the newer merge mode does.
  ScopedEnv fail("KORVANE_GIT_SHIM_FAIL", "merge-tree");
  ScopedEnv code("KORVANE_GIT_SHIM_FAIL_CODE", "129");
  ScopedEnv text("KORVANE_GIT_SHIM_FAIL_STDERR", "usage: git merge-tree <base-tree> <branch1> <branch2>");
  // Reported as a conflict outcome, not as an error: merge() would fail the test on an error.
  EXPECT_EQ(conflict_message(merge()), kGitTooOldForMergeTree);
  EXPECT_EQ(rev("main"), base_);
  // Every git child ran in the C locale.
  for (const std::string& call : shim.calls()) EXPECT_NE(call.find("LC_ALL=C.UTF-8"), std::string::npos) << call;
}

TEST_F(BranchMergeTest, EditsInTheCheckedOutBaseAreStashedAndRestored) {
  commit_on("feature/t1", {{"src/new.txt", "from task\n"}});
  // One edit lies outside the project folder and one inside it. Both are uncommitted changes to
  // tracked files, and both must survive the update of the checkout.
  write("README.md", "builder's unsaved edit\n");
  write(".korvane/tasks/t1/state.json", "{\"live\":1}\n");
  ASSERT_TRUE(std::holds_alternative<MergeMerged>(merge()));
  EXPECT_EQ(read("src/new.txt"), "from task\n");
  EXPECT_EQ(read("README.md"), "builder's unsaved edit\n");
  EXPECT_EQ(read(".korvane/tasks/t1/state.json"), "{\"live\":1}\n");
  EXPECT_EQ(stash_list(), "");
  // The git helper trims its output, so the leading blank of " M README.md" is gone. The single
  // space left still tells that the edit came back unstaged; a staged one would read "M
  // README.md". The project folder is excluded because its state.json is modified too.
  EXPECT_EQ(git({"status", "--porcelain", "--", ".", ":(exclude).korvane"}), "M README.md");
}

TEST_F(BranchMergeTest, ABaseThatTracksNoFileYetMerges) {
  // A fresh repository: its commit holds no file, and the project folder beside it is not tracked.
  git({"rm", "-q", "README.md", "src/app.txt"});
  // With --cached the files stay on disk, so title() can still read task.md although git no longer
  // tracks it.
  git({"rm", "-q", "-r", "--cached", ".korvane"});
  git({"commit", "-q", "-m", "nothing tracked"});
  // Moves the branch onto the new empty commit; otherwise it would still fork from the one that
  // holds the deleted files.
  git({"branch", "-f", "feature/t1"});
  commit_on("feature/t1", {{"src/greeting.txt", "Hello\n"}});
  write("notes.txt", "an untracked file of the builder's\n");
  ASSERT_TRUE(std::holds_alternative<MergeMerged>(merge()));
  EXPECT_EQ(read("src/greeting.txt"), "Hello\n");
  EXPECT_EQ(read("notes.txt"), "an untracked file of the builder's\n");
  EXPECT_EQ(stash_list(), "");
}

TEST_F(BranchMergeTest, APopThatConflictsKeepsTheEditsInTheStash) {
  commit_on("feature/t1", {{"src/app.txt", "one\nTASK\nthree\n"}});
  // Edits the same line as the task, but without committing. The merge of the two branches is
  // therefore free of conflicts, and the clash appears only when the stash is applied to the
  // updated checkout.
  write("src/app.txt", "one\nBUILDER\nthree\n");
  const auto outcome = merge_worktree(repo_, "t1", "main", title(), {});
  ASSERT_FALSE(outcome.has_value());
  // Only the fixed part is compared, because git's own message follows it.
  EXPECT_TRUE(outcome.error().starts_with(
      "merge applied but a transient local change to the main checkout could not be re-applied cleanly; it is "
      "preserved in `git stash` (stash@{0}) for manual recovery: "))
      << outcome.error();
  EXPECT_NE(rev("main"), base_);  // the merge stays
  EXPECT_NE(stash_list(), "");
  EXPECT_EQ(git({"stash", "show", "-p", "stash@{0}"}).find("+BUILDER") != std::string::npos, true);
  // The failed pop leaves neither conflict markers nor unmerged entries: file and index match the
  // merged commit, and the builder's version exists only in the stash.
  EXPECT_EQ(read("src/app.txt"), "one\nTASK\nthree\n");
  EXPECT_EQ(git({"status", "--porcelain", "--", ".", ":(exclude).korvane"}), "");
}

// The base gains a commit after its tip was read: the compare-and-swap refuses,
// nothing changes, and the builder's edits come back.
TEST_F(BranchMergeTest, ABaseThatMovedMeanwhileIsNeverOverwritten) {
  commit_on("feature/t1", {{"src/new.txt", "n"}});
  write("README.md", "edit\n");
  std::string other;
  // The hook commits to main just before the first update-ref, when the merge has already read the
  // old tip. Returning nullopt lets the real command run with that outdated expectation. The check
  // on `other` limits this to one commit, and commit_on starts git without the runner, so it does
  // not trigger the hook again.
  GitCallRecorder recorder(
      [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
        if (testing::starts_with_words(command, {"update-ref"}) && other.empty()) {
          other = commit_on("main", {{"elsewhere.txt", "another writer"}});
        }
        return std::nullopt;
      });
  const auto outcome = merge_worktree(repo_, "t1", "main", title(), {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("git update-ref refs/heads/main failed: fatal:")) << outcome.error();
  // The other writer's commit is still the tip, neither replaced nor built upon.
  EXPECT_EQ(rev("main"), other);
  EXPECT_EQ(read("README.md"), "edit\n");
  EXPECT_EQ(stash_list(), "");
}

TEST_F(BranchMergeTest, ARefUpdateThatCannotStartStillRestoresTheEdits) {
  commit_on("feature/t1", {{"src/new.txt", "n"}});
  write("README.md", "edit\n");
  // Only the first update-ref is replaced by a start failure; later git calls run for real, so
  // restoring the stash can succeed.
  GitCallRecorder recorder(fail_to_start({"update-ref"}));
  const auto outcome = merge_worktree(repo_, "t1", "main", title(), {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "Failed to invoke git update-ref: Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(rev("main"), base_);
  EXPECT_EQ(read("README.md"), "edit\n");
  EXPECT_EQ(stash_list(), "");
}

TEST_F(BranchMergeTest, ACheckoutUpdateThatCannotStartRollsBackAndRestores) {
  commit_on("feature/t1", {{"src/new.txt", "n"}});
  write("README.md", "edit\n");
  // At this point the ref already names the squash commit and the edits are stashed. The failure
  // thus needs two steps undone: the ref set back, then the stash applied.
  GitCallRecorder recorder(fail_to_start({"read-tree", "-m", "-u"}));
  const auto outcome = merge_worktree(repo_, "t1", "main", title(), {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "Failed to invoke git read-tree -m -u: Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(rev("main"), base_);
  EXPECT_EQ(read("README.md"), "edit\n");
  EXPECT_EQ(stash_list(), "");
  // README.md as the only entry shows that the index agrees with the restored base again; a ref
  // left on the squash commit would make src/new.txt appear as deleted.
  EXPECT_EQ(git({"status", "--porcelain"}), "M README.md");
}

TEST_F(BranchMergeTest, ACheckoutUpdateThatFailsRollsBackTheRef) {
  commit_on("feature/t1", {{"src/new.txt", "from task\n"}});
  // Git refuses to overwrite an untracked file when it updates the checkout, so here read-tree
  // really runs and fails, unlike the simulated start failure above.
  write("src/new.txt", "builder's untracked file in the way\n");
  const auto outcome = merge_worktree(repo_, "t1", "main", title(), {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("git read-tree -m -u " + base_ + " ")) << outcome.error();
  // This text is added only when the rollback fails as well, so its absence confirms that the ref
  // was set back.
  EXPECT_EQ(outcome.error().find("ALSO failed"), std::string::npos);
  EXPECT_EQ(rev("main"), base_);
  EXPECT_EQ(read("src/new.txt"), "builder's untracked file in the way\n");
}

TEST_F(BranchMergeTest, ARollbackThatFindsTheRefMovedSaysSo) {
  commit_on("feature/t1", {{"src/new.txt", "n"}});
  // Commits to main in the moment between the ref update and the failing checkout update. The
  // rollback expects the squash commit there, finds another one and must not discard it.
  GitCallRecorder recorder(
      [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
        if (testing::starts_with_words(command, {"read-tree", "-m", "-u"})) {
          commit_on("main", {{"racer.txt", "r"}});
          return Result<platform::ProcessResult>(fail("Resource temporarily unavailable (os error 11)"));
        }
        return std::nullopt;
      });
  const auto outcome = merge_worktree(repo_, "t1", "main", title(), {});
  ASSERT_FALSE(outcome.has_value());
  // The first error is kept and the rollback error appended, so the reader learns both why the
  // merge stopped and that the base ref was not restored.
  EXPECT_NE(outcome.error().find("; ALSO failed to roll back the base ref: rollback of refs/heads/main to " + base_ +
                                 " failed (ref moved underneath us?): "),
            std::string::npos)
      << outcome.error();
}

// The checkout's .korvane became a link (the base still has the folder): the
// merge would take its lock and stash through it, so it stops before anything moves.
TEST_F(BranchMergeTest, ALinkedProjectFolderInTheCheckoutStopsTheMergeFirst) {
  commit_on("feature/t1", {{"src/app.txt", "task work\n"}});
  const fs::path victim = root_ / "victim";
  fs::create_directories(victim);
  fs::rename(repo_ / ".korvane", root_ / "kept");
  // The link leads to an empty folder outside the repository, so anything written through .korvane
  // would show up there.
  fs::create_directory_symlink(victim, repo_ / ".korvane");
  const std::string feature = rev("feature/t1");
  const auto outcome = merge_worktree(repo_, "t1", "main", title(), {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), (repo_ / ".korvane").string() +
                                 " is a symbolic link, not a folder: korvane writes the project's tasks only into a "
                                 ".korvane folder of the repository itself. Replace the link with the folder.");
  EXPECT_EQ(rev("main"), base_);
  EXPECT_EQ(rev("feature/t1"), feature);
  EXPECT_EQ(stash_list(), "");
  // Still empty, so not even a lock file was created through the link before the refusal.
  EXPECT_TRUE(fs::is_empty(victim));
}

TEST_F(BranchMergeTest, TheLockFallbackIsReportedAndTheMergeGoesOn) {
  commit_on("feature/t1", {{"src/new.txt", "n"}});
  ScopedEnv force("KORVANE_FORCE_FLOCK_FALLBACK", "1");
  ::testing::internal::CaptureStderr();
  const MergeOutcome outcome = merge();
  // The whole captured text is compared, so the warning must appear exactly once and nothing else
  // may be printed during the merge.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[korvane] merge_worktree: sync lock unavailable, proceeding without serialisation: flock simulated "
            "unsupported: KORVANE_FORCE_FLOCK_FALLBACK\n");
  EXPECT_TRUE(std::holds_alternative<MergeMerged>(outcome));
}

TEST_F(BranchMergeTest, TaskIdsAndBaseBranchesAreCheckedBeforeGitSeesThem) {
  GitCallRecorder recorder;
  EXPECT_EQ(merge_worktree(repo_, "T1", "main", std::nullopt, {}).error(), "Invalid task ID: T1");
  // A name that starts with a dash would be read by git as an option instead of a branch.
  EXPECT_EQ(merge_worktree(repo_, "t1", "--upload-pack=touch /tmp/pwned", std::nullopt, {}).error(),
            "Invalid base branch name: \"--upload-pack=touch /tmp/pwned\" starts with \"-\"");
  // Two dots are not allowed in a ref name, and in a revision argument they would denote a range.
  EXPECT_EQ(merge_worktree(repo_, "t1", "main..x", std::nullopt, {}).error(),
            "Invalid base branch name: \"main..x\" is not a valid branch name");
  // rev-list is the call that first fails for a missing branch in the next test, so its absence
  // shows that all three inputs were refused earlier.
  EXPECT_FALSE(recorder.ran({"rev-list"}));
}

TEST_F(BranchMergeTest, AMissingTaskBranchIsAnError) {
  // t9 is a well-formed id, so it passes the checks and the failure comes from git itself.
  const auto outcome = merge_worktree(repo_, "t9", "main", std::nullopt, {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("git rev-list failed: fatal:")) << outcome.error();
}

TEST_F(BranchMergeTest, TheMergedCheckLeavesTheProjectFolderOut) {
  // The base records task metadata after the fork, and the task branch keeps
  // the project folder it forked with (or changes it on its own side).
  commit_on("main", {{".korvane/tasks/t1/state.json", "{\"phase\":2}\n"}}, "metadata");
  git({"reset", "-q", "--hard"});
  commit_on("feature/t1", {{".korvane/tasks/t1/notes.md", "task side\n"}, {"src/task.txt", "work\n"}});
  // src/task.txt is not in the base yet, so the branch counts as unmerged.
  EXPECT_FALSE(branch_is_merged_into(repo_, "feature/t1", "main", {}));
  ASSERT_TRUE(std::holds_alternative<MergeMerged>(merge()));
  // The squash commit does not have the branch's commits as ancestors, so the answer has to come
  // from comparing content, not from reachability.
  EXPECT_TRUE(branch_is_merged_into(repo_, "feature/t1", "main", {}));

  // Both sides changed one metadata file: a conflict inside the folder only.
  commit_on("feature/t1", {{".korvane/tasks/t1/state.json", "{\"task\":true}\n"}});
  // The new commit touches only the project folder, so the branch still counts as merged despite
  // the conflict there.
  EXPECT_TRUE(branch_is_merged_into(repo_, "feature/t1", "main", {}));

  // Work the base does not have yet, next to a metadata conflict.
  commit_on("feature/t1", {{"src/later.txt", "later\n"}});
  EXPECT_FALSE(branch_is_merged_into(repo_, "feature/t1", "main", {}));
  // A branch that does not exist answers false rather than raising an error.
  EXPECT_FALSE(branch_is_merged_into(repo_, "feature/none", "main", {}));
}

TEST(SquashMessage, TitleOrFallback) {
  EXPECT_EQ(squash_merge_message("t2", std::nullopt, "dev"),
            "Complete task t2\n\nSquashed merge of feature/t2 into dev. All intermediate commits made on the "
            "feature branch are collapsed into this single commit.");
}

TEST(TaskTitle, TheFirstHeadingOnly) {
  EXPECT_EQ(first_task_heading("---\nstage: scope\n---\n# Fix the login form\n"), "Fix the login form");
  EXPECT_EQ(first_task_heading(""), std::nullopt);
  // An empty first heading ends the search: the later, usable heading is not taken as a
  // substitute.
  EXPECT_EQ(first_task_heading("intro\n#  \n# Later heading\n"), std::nullopt);
  // Neither "## sub" nor "#no space" counts as a heading, since one # followed by a space is
  // required. Surrounding blanks and the carriage return are trimmed from the title.
  EXPECT_EQ(first_task_heading("## sub\n#no space\n#   Spaced title  \r\n"), "Spaced title");
}

}  // namespace
}  // namespace korvane::worktree
