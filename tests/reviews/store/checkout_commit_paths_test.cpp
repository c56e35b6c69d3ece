// Committing exactly the given paths in a real worktree: nothing to do, nothing
// staged, other staged changes left staged and out of the commit, paths given
// relative or absolute, and git's own error reaching the caller unchanged.
#include <gtest/gtest.h>

#include "git/sync/commit_paths.h"
#include "git/worktree/git_fixture.h"

namespace korvane::sync {
namespace {

using support::read_text;
using support::write_text;
using worktree::testing::GitCallRecorder;
using worktree::testing::GitRepoTest;
namespace fs = std::filesystem;

// Drives commit_paths against the fixture's repository and reads the outcome back through git
// itself. The result gives two answers: an error when git failed, otherwise a bool telling whether
// a commit was made. So the tests check the result before they dereference it.
class CommitPathsTest : public GitRepoTest {};

TEST_F(CommitPathsTest, NoPathsOrNothingStagedMakesNoCommit) {
  const std::string head = rev("HEAD");
  {
    // The inner scope limits the recorder to this one call: an empty path list must give false
    // without starting git at all.
    GitCallRecorder recorder;
    auto none = commit_paths(repo_, {}, "nothing", {});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_TRUE(recorder.calls().empty());
  }
  write("src/app.txt", "one\ntwo\nthree\n");  // the same content as committed
  auto unchanged = commit_paths(repo_, {"src/app.txt", "README.md"}, "unchanged", {});
  ASSERT_TRUE(unchanged) << unchanged.error();
  EXPECT_FALSE(*unchanged);
  EXPECT_EQ(rev("HEAD"), head);
}

TEST_F(CommitPathsTest, OnlyTheGivenPathsAreCommittedAndOtherStagedChangesStayStaged) {
  write("README.md", "staged by the builder\n");
  git({"add", "README.md"});
  write("src/app.txt", "changed\n");
  write("src/new.txt", "new\n");
  write(".korvane/tasks/t1/state.json", "{\"a\":1}\n");

  // One path is relative and one absolute; git must list both relative to the repository.
  auto made = commit_paths(repo_, {"src/app.txt", (repo_ / "src/new.txt").string()}, "only these", {});
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(*made);
  EXPECT_EQ(git({"log", "-1", "--format=%s"}), "only these");
  EXPECT_EQ(git({"show", "--name-only", "--format=", "HEAD"}), "src/app.txt\nsrc/new.txt");
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "README.md");
  // One blank after the M means modified but not staged: porcelain prints " M path" and the
  // helper's output comes without the leading blank. A staged file would read "M  path" with two.
  EXPECT_EQ(git({"status", "--porcelain", "--", ".korvane"}), "M .korvane/tasks/t1/state.json");

  // Nothing of .korvane is special: given, it is committed like any other path.
  auto korvane = commit_paths(repo_, {".korvane"}, "task state", {});
  ASSERT_TRUE(korvane) << korvane.error();
  EXPECT_TRUE(*korvane);
  EXPECT_EQ(git({"show", "--name-only", "--format=", "HEAD"}), ".korvane/tasks/t1/state.json");
}

TEST_F(CommitPathsTest, ACommitRefusedByGitEndsWithGitsOwnMessage) {
  const fs::path hook = repo_ / ".git/hooks/pre-commit";
  write_text(hook, "#!/bin/sh\necho 'error: gpg failed to sign the data' >&2\nexit 1\n");
  // Git skips a hook that is not executable, and the commit would then succeed.
  fs::permissions(hook, fs::perms::owner_all);
  write("src/app.txt", "changed\n");
  auto refused = commit_paths(repo_, {"src/app.txt"}, "signed", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "git commit failed: error: gpg failed to sign the data");

  // The hook is still installed, but this call fails at the add, before any commit is tried.
  auto missing = commit_paths(repo_, {"no/such/path"}, "missing", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("git add failed: fatal: pathspec 'no/such/path' did not match"))
      << missing.error();

  // Only the diff is kept from starting, so the add before it still runs for real.
  GitCallRecorder recorder(worktree::testing::fail_to_start({"-C", repo_.string(), "diff"}));
  auto unstarted = commit_paths(repo_, {"src/app.txt"}, "x", {});
  ASSERT_FALSE(unstarted);
  EXPECT_EQ(unstarted.error(), "failed to spawn git diff --cached: Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace korvane::sync
