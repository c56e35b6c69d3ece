// Folding a task folder into a branch tip under the sync lock.
#include "git/worktree/metadata_fold.h"

#include <gtest/gtest.h>

#include "git_fixture.h"

namespace korvane::worktree {
namespace {

using testing::GitCallRecorder;
using testing::GitRepoTest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The tests change a task's files in the checkout, fold them into a branch and then read the
// result from the new tip. A fold replaces the tip with a commit that has the same message and
// first parent, so the branch does not grow. The set-up leaves release checked out, one commit
// ahead of main; tests about a branch that is not checked out switch to main first. base_ keeps
// the tip from before the fold for comparison.
class MetadataFoldTest : public GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    git({"checkout", "-q", "-b", "release"});
    write("src/app.txt", "released\n");
    commit_all("release work");
    base_ = rev("HEAD");
  }
  std::string base_;
};

TEST_F(MetadataFoldTest, AnUnchangedTaskFolderMovesNothingAndTakesNoLock) {
  // The test itself holds the lock, so a fold that needed it would run into the 200 ms limit and
  // fail.
  auto held = acquire_sync_lock(repo_);
  ASSERT_TRUE(held.has_value());
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(fold_task_metadata_into_commit(repo_, "t1", "release", {.wait_limit = 200ms}, {}).has_value());
  // Silence on stderr shows that no notice about waiting for the lock was given either.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rev("release"), base_);
}

TEST_F(MetadataFoldTest, TheNewTipCarriesTheTaskFolderAsItIsNow) {
  git({"checkout", "-q", "main"});
  // The three changes cover a file added, a file deleted and a file of another task, so a fold
  // that merely added files would fail here.
  write(".korvane/tasks/t1/review.md", "new file\n");
  fs::remove(repo_ / ".korvane/tasks/t1/state.json");
  write(".korvane/tasks/t2/state.json", "other task, not folded\n");
  const std::string status_before = git({"status", "--porcelain"});
  ASSERT_TRUE(fold_task_metadata_into_commit(repo_, "t1", "release", {}, {}).has_value());

  const std::string tip = rev("release");
  EXPECT_NE(tip, base_);
  EXPECT_EQ(show(tip, ".korvane/tasks/t1/review.md"), "new file\n");
  EXPECT_FALSE(show(tip, ".korvane/tasks/t1/state.json").has_value());
  EXPECT_FALSE(show(tip, ".korvane/tasks/t2/state.json").has_value());
  EXPECT_EQ(show(tip, "src/app.txt"), "released\n");
  // The new tip stands on the parent of the old one, so it takes the old one's place and is not
  // put on top of it.
  EXPECT_EQ(git({"rev-parse", tip + "^"}), git({"rev-parse", base_ + "^"}));
  EXPECT_EQ(git({"log", "-1", "--format=%B", tip}), "release work");
  EXPECT_EQ(git({"rev-list", "--count", "--parents", "-n1", tip}), "1");
  // main is checked out: its index was not touched.
  EXPECT_EQ(git({"status", "--porcelain"}), status_before);
}

TEST_F(MetadataFoldTest, ATipWithTwoParentsKeepsOnlyTheFirst) {
  git({"checkout", "-q", "main"});
  const std::string side = commit_on("main", {{"side.txt", "s"}});
  // The merge takes the tree of base_, so the task file written below is the one thing left to
  // fold.
  const std::string merge = git({"commit-tree", base_ + "^{tree}", "-p", base_, "-p", side, "-m", "merge"});
  git({"update-ref", "refs/heads/release", merge});
  write(".korvane/tasks/t1/extra.md", "e");
  ASSERT_TRUE(fold_task_metadata_into_commit(repo_, "t1", "release", {}, {}).has_value());
  // ^@ lists all parents, so a single id shows that the second one was dropped. It is base_ itself
  // because the merge was the tip that got replaced.
  EXPECT_EQ(git({"rev-parse", "release^@"}), base_);
}

TEST_F(MetadataFoldTest, TheCheckedOutBranchGetsItsIndexRefreshedAndStagedWorkKept) {
  write(".korvane/tasks/t1/state.json", "{\"stage\":\"done\"}\n");
  write("notes.txt", "staged by the builder\n");
  git({"add", "notes.txt"});
  ASSERT_TRUE(fold_task_metadata_into_commit(repo_, "t1", "release", {}, {}).has_value());
  EXPECT_EQ(show("release", ".korvane/tasks/t1/state.json"), "{\"stage\":\"done\"}\n");
  // With the tip moved but the index left behind, state.json would be listed here as well. An
  // index reset in full would have lost the A of notes.txt.
  EXPECT_EQ(git({"status", "--porcelain"}), "A  notes.txt");
}

TEST_F(MetadataFoldTest, ABranchThatMovedMeanwhileIsNotOverwritten) {
  write(".korvane/tasks/t1/state.json", "{\"x\":1}\n");
  std::string other;
  GitCallRecorder recorder(
      [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
        // The other writer commits just before the ref is moved, after the fold has read the old
        // tip. Returning nullopt lets the real command run, and once other is set no further
        // commit is made.
        if (testing::starts_with_words(command, {"update-ref"}) && other.empty()) {
          other = commit_on("release", {{"other.txt", "another writer"}});
        }
        return std::nullopt;
      });
  const auto folded = fold_task_metadata_into_commit(repo_, "t1", "release", {}, {});
  ASSERT_FALSE(folded.has_value());
  // The ref no longer has the value the fold began with, so git refuses to move it and the other
  // commit stays the tip.
  EXPECT_TRUE(folded.error().starts_with("git update-ref refs/heads/release failed: fatal:")) << folded.error();
  EXPECT_EQ(rev("release"), other);
}

TEST_F(MetadataFoldTest, IdsAndBranchesFromSharedFilesAreCheckedFirst) {
  GitCallRecorder recorder;
  // Joined to the tasks folder, this id would lead out of it to another folder of the project.
  EXPECT_EQ(fold_task_metadata_into_commit(repo_, "../../src", "release", {}, {}).error(),
            "Invalid task ID: ../../src");
  // The id is refused before any tree is read into an index.
  EXPECT_FALSE(recorder.ran({"read-tree"}));
  const auto option = fold_task_metadata_into_commit(repo_, "t1", "--upload-pack=touch pwned", {}, {});
  ASSERT_FALSE(option.has_value());
  EXPECT_EQ(option.error(), "Invalid base branch name: \"--upload-pack=touch pwned\" starts with \"-\"");
  // Git understands this as the branch checked out before the present one, so it has to be refused
  // as a name even where git could resolve it.
  EXPECT_EQ(fold_task_metadata_into_commit(repo_, "t1", "@{-1}", {}, {}).error(),
            "Invalid base branch name: \"@{-1}\" is not a valid branch name");
  EXPECT_EQ(fold_task_metadata_into_commit(repo_, "t1", "", {}, {}).error(),
            "Invalid base branch name: the name is empty");
}

}  // namespace
}  // namespace korvane::worktree
