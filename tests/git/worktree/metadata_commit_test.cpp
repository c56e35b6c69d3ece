// Commit and tree objects built through private index files, with no checkout touched.
#include "git/worktree/metadata_commit.h"

#include <gtest/gtest.h>

#include <thread>

#include "git_fixture.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/branch_merge.h"
#include "git/worktree/metadata_fold.h"
#include "git/worktree/private_index.h"
#include "git/worktree/worktree_create.h"

namespace korvane::worktree {
namespace {

using testing::GitCallRecorder;
using testing::GitRepoTest;
namespace fs = std::filesystem;

// The tests first make plain commits, then build trees that take .korvane/ from one commit and the
// rest from a merged tree, and compare the object ids that git gives. Such a tree is put together
// in an index file of its own under .git, so the tests also look at which git calls use that file
// and whether it is gone afterwards. The second fixture puts a link in place of the folder on the
// base branch and follows the refusal through the squash merge, the worktree sync and the metadata
// fold.
class MetadataCommitTest : public GitRepoTest {};

TEST_F(MetadataCommitTest, CommitTreeMakesRootAndMergeCommitsWithTheMessageAsGiven) {
  const std::string tree = rev("HEAD^{tree}");
  const std::string root = commit_tree(repo_, tree, {}, "no newline at the end", {}).value();
  // This prints the commit followed by its parents, so the id alone means that it has none.
  EXPECT_EQ(git({"rev-list", "--parents", "-n1", root}), root);
  // A blank line divides the headers from the message, and the 2 skips its two newlines. Searching
  // from the end works because this message has no blank line of its own.
  EXPECT_EQ(git({"cat-file", "-p", root}).substr(git({"cat-file", "-p", root}).rfind("\n\n") + 2),
            "no newline at the end");

  const std::string side = commit_on("main", {{"side.txt", "s"}});
  // The order of the list matters: the first id becomes ^1 and the second ^2.
  const std::string merge = commit_tree(repo_, tree, {root, side}, "merge\n", {}).value();
  EXPECT_EQ(git({"rev-parse", merge + "^1"}), root);
  EXPECT_EQ(git({"rev-parse", merge + "^2"}), side);

  EXPECT_TRUE(commit_tree(repo_, "not-a-tree", {}, "m", {}).error().starts_with("git commit-tree failed: fatal:"));
}

TEST_F(MetadataCommitTest, TheProjectFolderComesFromOursAndEverythingElseFromTheMergedTree) {
  // Branching first lets both sides change the same state.json, so the result shows whose version
  // was taken.
  git({"branch", "feature/t1"});
  const std::string ours = commit_on("main", {{".korvane/tasks/t1/state.json", "{\"base\":1}\n"}});
  const std::string theirs = commit_on("feature/t1", {{".korvane/tasks/t1/state.json", "{\"task\":1}\n"},
                                                      {".korvane/task-only.md", "x"},
                                                      {"src/app.txt", "task change\n"}});
  const std::string tree = tree_with_korvane_of(repo_, rev(theirs + "^{tree}"), ours, {}).value();
  // Equal tree ids mean equal content all the way down, so this also rules out task-only.md, which
  // is in theirs alone.
  EXPECT_EQ(git({"rev-parse", tree + ":.korvane"}), git({"rev-parse", ours + ":.korvane"}));
  EXPECT_EQ(git({"rev-parse", tree + ":src/app.txt"}), git({"rev-parse", theirs + ":src/app.txt"}));
  EXPECT_TRUE(private_index_files(repo_ / ".git").empty());
}

TEST_F(MetadataCommitTest, MissingProjectFoldersOnEitherSide) {
  // Ours without .korvane: the result has none.
  const std::string bare_commit = commit_on("main", {{".korvane/config.yaml", std::nullopt},
                                                     {".korvane/tasks/t1/task.md", std::nullopt},
                                                     {".korvane/tasks/t1/state.json", std::nullopt}});
  // The first ^ goes to the parent and ^{tree} to its tree, which still has the project folder.
  const std::string full_tree = rev(bare_commit + "^^{tree}");
  const std::string without = tree_with_korvane_of(repo_, full_tree, bare_commit, {}).value();
  EXPECT_FALSE(show(without, ".korvane/config.yaml").has_value());
  EXPECT_TRUE(show(without, "src/app.txt").has_value());

  // A merged tree without .korvane entries gets ours' folder read in, no removal run.
  GitCallRecorder recorder;
  // The roles are now swapped: the merged tree lacks the folder and the parent commit supplies it.
  const std::string with = tree_with_korvane_of(repo_, rev(bare_commit + "^{tree}"), bare_commit + "^", {}).value();
  // The two commits differ just in .korvane/, so putting it back must give the very tree of the
  // parent.
  EXPECT_EQ(git({"rev-parse", with}), full_tree);
  // The recorder was made after the first half, so an update-index run that removed entries there
  // does not count here.
  EXPECT_FALSE(recorder.ran({"update-index"}));
}

TEST_F(MetadataCommitTest, OnlyThePrivateIndexStepsSeeGitIndexFile) {
  GitCallRecorder recorder;
  ASSERT_TRUE(tree_with_korvane_of(repo_, rev("HEAD^{tree}"), "HEAD", {}).has_value());
  std::string index_file;
  for (const auto& call : recorder.calls()) {
    const auto words = testing::git_words(call);
    // These two commands read objects without an index. Any other command here that ran without
    // the variable would work on the index of the user's checkout.
    const bool uses_index = words[0] != "rev-parse" && words[0] != "ls-tree";
    bool has_index = false;
    for (const auto& [name, value] : call.env_set) {
      if (name == "GIT_INDEX_FILE") {
        has_index = true;
        // The first value seen becomes the one that later calls are compared with.
        if (index_file.empty()) index_file = value;
        EXPECT_EQ(value, index_file) << "one file for the whole run";
      }
    }
    EXPECT_EQ(has_index, uses_index) << words[0];
  }
  // This also fails when no call set the variable, since index_file would still be empty.
  EXPECT_TRUE(index_file.starts_with((repo_ / ".git" / "korvane-sync-merge-").string())) << index_file;
  EXPECT_FALSE(fs::exists(index_file));
  // The real index was never touched.
  EXPECT_EQ(git({"status", "--porcelain"}), "");
}

TEST_F(MetadataCommitTest, AGitErrorLeavesNoPrivateIndexBehind) {
  // This id names no object, so read-tree fails in the middle of the work and the cleanup has to
  // happen on the error path too.
  const auto failed = tree_with_korvane_of(repo_, "0000000000000000000000000000000000000000", "HEAD", {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("git read-tree 0000000000000000000000000000000000000000 failed: fatal:"))
      << failed.error();
  EXPECT_TRUE(private_index_files(repo_ / ".git").empty());
}

// Two runs of one purpose at once used to share one index file and could mix their trees.
TEST_F(MetadataCommitTest, ConcurrentRunsOfOnePurposeKeepTheirOwnIndex) {
  git({"branch", "feature/a"});
  git({"branch", "feature/b"});
  // Neither branch changes .korvane/, so taking that folder from main must give back each branch's
  // own tree. A file from the other run would change the id.
  const std::string a = commit_on("feature/a", {{"a.txt", "a"}});
  const std::string b = commit_on("feature/b", {{"b.txt", "b"}});
  std::vector<std::string> trees_a, trees_b;
  auto run = [&](const std::string& commit, std::vector<std::string>& trees) {
    for (int i = 0; i < 15; ++i)
      trees.push_back(tree_with_korvane_of(repo_, rev(commit + "^{tree}"), "main", {}).value_or("error"));
  };
  // std::thread copies its arguments, and std::ref is what lets the function fill the vectors
  // declared here.
  std::thread first(run, a, std::ref(trees_a)), second(run, b, std::ref(trees_b));
  // Both threads must have ended before the vectors are read.
  first.join();
  second.join();
  for (const auto& tree : trees_a) EXPECT_EQ(tree, rev(a + "^{tree}"));
  for (const auto& tree : trees_b) EXPECT_EQ(tree, rev(b + "^{tree}"));
}

TEST_F(MetadataCommitTest, StaleIndexFilesOfAPurposeAreSweptFreshOnesKept) {
  const fs::path git_dir = repo_ / ".git";
  // Three of these files are made two hours old below. The live one keeps its fresh time, as an
  // index in use by a run going on now would.
  for (const char* name : {"korvane-sync-merge.index", "korvane-sync-merge-dead.index.lock",
                           "korvane-sync-merge-live.index", "korvane-fold-metadata-old.index"}) {
    testing::write_text(git_dir / name, "x");
  }
  // The time comes from the clock of the file times themselves, as its epoch may differ from that
  // of the system clock.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(git_dir / "korvane-sync-merge.index", old);
  fs::last_write_time(git_dir / "korvane-sync-merge-dead.index.lock", old);
  fs::last_write_time(git_dir / "korvane-fold-metadata-old.index", old);
  ASSERT_TRUE(tree_with_korvane_of(repo_, rev("HEAD^{tree}"), "HEAD", {}).has_value());
  // Of the four files the two old ones of this purpose go, the lock file included, and the run's
  // own index must be gone as well.
  EXPECT_EQ(private_index_files(git_dir).size(), 2u);
  EXPECT_TRUE(fs::exists(git_dir / "korvane-sync-merge-live.index"));    // maybe another run's
  EXPECT_TRUE(fs::exists(git_dir / "korvane-fold-metadata-old.index"));  // another purpose
}

// A collaborator committed .korvane as a link on the base branch; the main
// checkout has it checked out, so it names a folder outside the repository.
class KorvaneLinkOnTheBase : public GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    // The task branch is made first, so it keeps the real folder and only main gets the link.
    git({"branch", "feature/t1"});
    victim_ = root_ / "victim";
    testing::write_text(victim_ / "tasks/t1/state.json", "victim\n");
    // The removal also clears the folder from the checkout, since a link cannot be made under a
    // name that exists.
    git({"rm", "-r", "-q", ".korvane"});
    fs::create_directory_symlink(victim_, repo_ / ".korvane");
    // Git stores the link itself as one entry and does not go into the folder behind it.
    git({"add", ".korvane"});
    git({"commit", "-q", "-m", "project folder as a link"});
    linked_base_ = rev("main");
  }
  // The text names the commit, so a test has to pass the id of the commit that was actually looked
  // at.
  std::string not_a_folder(const std::string& commit) const {
    return ".korvane in commit " + commit +
           " is a symbolic link, not a folder: korvane keeps the project's tasks in a .korvane folder and cannot "
           "merge them into or out of anything else. Replace it with the .korvane folder on that branch.";
  }
  // Nothing written there: not the sync lock file, not a task file.
  void expect_victim_untouched() {
    EXPECT_EQ(testing::read_text(victim_ / "tasks/t1/state.json"), "victim\n");
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(victim_)) {
      entries.push_back(fs::relative(entry.path(), victim_).string());
    }
    // Directories are listed in no fixed order, so the names are sorted before they are compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"tasks", "tasks/t1", "tasks/t1/state.json"}));
  }
  fs::path victim_;
  std::string linked_base_;
};

TEST_F(KorvaneLinkOnTheBase, TheTreeStepSaysWhatIsWrongAndLeavesNoIndex) {
  EXPECT_EQ(korvane_folder_in_commit(repo_, linked_base_, {}), Result<bool>(fail(not_a_folder(linked_base_))));
  // The parent commit still has the real folder, which shows that the answer depends on the commit
  // and not on what is checked out.
  EXPECT_EQ(korvane_folder_in_commit(repo_, linked_base_ + "^", {}), Result<bool>(true));
  // The merged tree is sound here and the link is on the side that supplies the folder.
  const auto patched = tree_with_korvane_of(repo_, rev("feature/t1^{tree}"), linked_base_, {});
  EXPECT_EQ(patched, Result<std::string>(fail(not_a_folder(linked_base_))));
  EXPECT_TRUE(private_index_files(repo_ / ".git").empty());
}

TEST_F(KorvaneLinkOnTheBase, TheSquashMergeFailsClearlyAndChangesNothing) {
  commit_on("feature/t1", {{"src/app.txt", "task work\n"}});
  // This edit is left uncommitted, and the failed merge must not reset or overwrite it.
  write("src/app.txt", "the builder's edit\n");
  const std::string feature = rev("feature/t1");
  auto merged = merge_worktree(repo_, "t1", "main", std::nullopt, {});
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(merged.error(), not_a_folder(linked_base_));
  EXPECT_EQ(rev("main"), linked_base_);
  EXPECT_EQ(rev("feature/t1"), feature);
  EXPECT_EQ(read("src/app.txt"), "the builder's edit\n");
  expect_victim_untouched();
}

TEST_F(KorvaneLinkOnTheBase, TheWorktreeSyncFailsClearlyAndChangesNothing) {
  // Moving the task branch onto main makes the new worktree start from a commit that holds the
  // link.
  git({"branch", "-f", "feature/t1", "main"});
  auto made = create_worktree(repo_, "t1", "main", std::nullopt, {});
  ASSERT_TRUE(made.has_value()) << made.error();
  const fs::path wt = made->worktree_path;
  // The checked-out link is taken out of the worktree: no folder of the main checkout to link to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(wt / ".korvane")));
  // Taking the link out must not look like a deletion, or it could end up in the task's commits.
  EXPECT_EQ(git(wt, {"status", "--porcelain"}), "");
  commit_on("main", {{"base.txt", "new on the base\n"}});
  const std::string head = git(wt, {"rev-parse", "HEAD"});

  auto synced = sync_worktree_with_base(repo_, "t1", wt, "main", {.limits = GitTimeLimits{}});
  // The refusal arrives as a conflict inside a successful result, so both layers have to be
  // unpacked.
  ASSERT_TRUE(synced.has_value()) << synced.error();
  const auto* conflict = std::get_if<BaseSyncConflict>(&*synced);
  ASSERT_NE(conflict, nullptr);
  // The pull-in takes the base's project folder, and the base's is the link.
  EXPECT_EQ(conflict->message, "merge failed: patch .korvane subtree: " + not_a_folder(rev("main")));
  EXPECT_EQ(git(wt, {"rev-parse", "HEAD"}), head);
  EXPECT_FALSE(fs::exists(wt / "base.txt"));
  expect_victim_untouched();
}

TEST_F(KorvaneLinkOnTheBase, TheMetadataFoldRefusesTheLinkedCheckout) {
  const std::string tip = rev("main");
  auto folded = fold_task_metadata_into_commit(repo_, "t1", "main", {}, {});
  ASSERT_FALSE(folded.has_value());
  // The fold reads the task folder from the checkout, so this message names a path on disk where
  // the others name a commit.
  EXPECT_EQ(folded.error(), (repo_ / ".korvane").string() +
                                " is a symbolic link, not a folder: korvane writes the project's tasks only into a "
                                ".korvane folder of the repository itself. Replace the link with the folder.");
  EXPECT_EQ(rev("main"), tip);
  expect_victim_untouched();
}

}  // namespace
}  // namespace korvane::worktree
