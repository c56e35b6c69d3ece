// A task worktree hiding the shared project folder from git, and link stripping before removal.
#include "git/worktree/skip_worktree.h"

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "git/worktree/link_stripping.h"

namespace korvane::worktree {
namespace {

using testing::GitCallRecorder;
using testing::GitRepoTest;
using testing::write_text;
namespace fs = std::filesystem;

class WorktreeExcludesTest : public GitRepoTest {
 protected:
  // A worktree whose .korvane is a link to the main checkout's, as task worktrees have.
  fs::path linked_worktree(const std::string& id = "t1") {
    const fs::path worktree = root_ / "wt" / id;
    git({"worktree", "add", "-q", worktree.string(), "-b", "feature/" + id});
    fs::remove_all(worktree / ".korvane");
    fs::create_directory_symlink(repo_ / ".korvane", worktree / ".korvane");
    return worktree;
  }
  std::string flags(const fs::path& worktree) { return git(worktree, {"ls-files", "-v", "--", ".korvane"}); }
};

TEST_F(WorktreeExcludesTest, GitInTheWorktreeNoLongerSeesTheSharedFolder) {
  const fs::path worktree = linked_worktree();
  EXPECT_NE(git(worktree, {"status", "--porcelain"}), "");  // the link confuses git until prepared
  ASSERT_TRUE(install_worktree_excludes(worktree, {}).has_value());

  write(".korvane/tasks/t1/state.json", "{\"changed\":true}\n");
  write(".korvane/tasks/t9/new.md", "new task\n");
  write_text(worktree / "src" / "agent.txt", "agent work\n");
  EXPECT_EQ(git(worktree, {"status", "--porcelain"}), "?? src/agent.txt");
  git(worktree, {"add", "-A"});
  EXPECT_EQ(git(worktree, {"diff", "--cached", "--name-only"}), "src/agent.txt");

  const fs::path excludes = fs::path(git(worktree, {"rev-parse", "--absolute-git-dir"})) / "korvane-excludes";
  EXPECT_EQ(testing::read_text(excludes), ".korvane\n");
  EXPECT_EQ(git(worktree, {"config", "--worktree", "core.excludesFile"}), excludes.string());
  EXPECT_EQ(git({"config", "extensions.worktreeConfig"}), "true");
  // The main checkout keeps its own view of its project folder.
  EXPECT_NE(git({"status", "--porcelain", "--", ".korvane"}), "");
}

TEST_F(WorktreeExcludesTest, SkipFlagsGoWithARebuiltIndexAndComeBack) {
  const fs::path worktree = linked_worktree();
  ASSERT_TRUE(install_worktree_excludes(worktree, {}).has_value());
  EXPECT_EQ(flags(worktree), "S .korvane/config.yaml\nS .korvane/tasks/t1/state.json\nS .korvane/tasks/t1/task.md");
  // An index rebuilt from a tree carries no flags (git 2.39 keeps them through
  // `read-tree --reset -u` of unchanged entries, but not through a plain read-tree).
  git(worktree, {"read-tree", "HEAD"});
  EXPECT_EQ(flags(worktree), "H .korvane/config.yaml\nH .korvane/tasks/t1/state.json\nH .korvane/tasks/t1/task.md");
  ASSERT_TRUE(mark_korvane_skip_worktree(worktree, {}).has_value());
  EXPECT_EQ(flags(worktree), "S .korvane/config.yaml\nS .korvane/tasks/t1/state.json\nS .korvane/tasks/t1/task.md");
}

TEST_F(WorktreeExcludesTest, ACommitWithoutProjectFilesStillGetsItsExcludes) {
  git({"rm", "-r", "-q", ".korvane"});
  git({"commit", "-q", "-m", "no project folder"});
  fs::create_directories(repo_ / ".korvane");
  const fs::path worktree = linked_worktree();
  GitCallRecorder recorder;
  ASSERT_TRUE(install_worktree_excludes(worktree, {}).has_value());
  EXPECT_FALSE(recorder.ran({"update-index"}));
  EXPECT_TRUE(worktree_has_excludes(worktree, {}));
  EXPECT_TRUE(mark_korvane_skip_worktree(worktree, {}).has_value());
}

TEST_F(WorktreeExcludesTest, OnlyPreparedWorktreesHaveExcludes) {
  const fs::path prepared = linked_worktree("t1");
  const fs::path older = linked_worktree("t2");
  ASSERT_TRUE(install_worktree_excludes(prepared, {}).has_value());
  EXPECT_TRUE(worktree_has_excludes(prepared, {}));
  EXPECT_FALSE(worktree_has_excludes(older, {}));
  EXPECT_FALSE(worktree_has_excludes(repo_, {}));
  EXPECT_FALSE(worktree_has_excludes(root_, {}));  // not a repository
}

TEST_F(WorktreeExcludesTest, FailuresNameTheWorktree) {
  const auto outside = install_worktree_excludes(root_, {});
  ASSERT_FALSE(outside.has_value());
  EXPECT_TRUE(outside.error().starts_with("git ls-files .korvane failed in " + root_.string() + ": fatal:"))
      << outside.error();
  EXPECT_TRUE(mark_korvane_skip_worktree(root_, {}).error().starts_with("git ls-files .korvane failed: fatal:"));
}

class LinkStrippingTest : public GitRepoTest {};

TEST_F(LinkStrippingTest, TopLevelLinksGoAndTheirTargetsStay) {
  const fs::path worktree = root_ / "wt";
  write_text(worktree / "src" / "a.txt", "a");
  write_text(root_ / "target.txt", "target");
  fs::create_directory_symlink(repo_ / ".korvane", worktree / ".korvane");
  fs::create_symlink(root_ / "target.txt", worktree / "file-link");
  fs::create_directory_symlink(repo_ / "src", worktree / "src" / "nested-link");
  const std::string project_before = git({"ls-files", "-s", "--", ".korvane"});

  EXPECT_TRUE(strip_top_level_reparse_points(worktree));
  EXPECT_FALSE(fs::exists(fs::symlink_status(worktree / ".korvane")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(worktree / "file-link")));
  EXPECT_TRUE(fs::is_symlink(worktree / "src" / "nested-link"));  // deeper links are left alone
  EXPECT_EQ(testing::read_text(root_ / "target.txt"), "target");
  EXPECT_EQ(read(".korvane/tasks/t1/state.json"), "{}\n");
  EXPECT_EQ(git({"ls-files", "-s", "--", ".korvane"}), project_before);
  EXPECT_TRUE(strip_top_level_reparse_points(root_ / "missing"));
}

}  // namespace
}  // namespace korvane::worktree
