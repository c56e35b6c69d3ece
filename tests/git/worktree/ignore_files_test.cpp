// The root .gitignore and .gitattributes lines, and the local excludes of runtime files.
#include "git/worktree/ignore_files.h"

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "git/worktree/sync_lock.h"

namespace korvane::worktree {
namespace {

using testing::GitRepoTest;
namespace fs = std::filesystem;

// Each test puts the root ignore or attributes file of a real fixture repository into a known
// state, calls the function under test and compares the file's exact text. Where a line is meant
// to have an effect, git itself is then asked through status, merge or add. The repository on disk
// is the state shared by the steps of a test, so what is written before a call decides what that
// call has to do.
class IgnoreFilesTest : public GitRepoTest {};

// In this table a null `before` means that there is no file at all, and a null `after` means that
// the text must stay as it was. Blanks around a line, a leading slash and trailing slashes still
// count as naming the folder, while a pattern below it, a negation, a comment or another letter
// case does not.
TEST_F(IgnoreFilesTest, TheProjectFolderLineIsAddedOnlyWhenNoLineNamesIt) {
  const struct {
    const char* before;
    // A missing final newline is supplied first: "node_modules" becomes
    // "node_modules\n.korvane/\n". The added line ends in a bare LF even after CRLF lines, which
    // keep their own endings.
    const char* after;
  } cases[] = {
      {nullptr, ".korvane/\n"},
      {"", ".korvane/\n"},
      {"node_modules", "node_modules\n.korvane/\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n.korvane/\n"},
      {"  /.korvane  \n", nullptr},
      {".korvane\n", nullptr},
      {"/.korvane/\n", nullptr},
      {"x\n.korvane//\n", nullptr},
      {".korvane/*\n", ".korvane/*\n.korvane/\n"},
      {"!.korvane\n", "!.korvane\n.korvane/\n"},
      {"# .korvane\n", "# .korvane\n.korvane/\n"},
      {".KORVANE\n", ".KORVANE\n.korvane/\n"},
      {".korvane-worktrees\n", ".korvane-worktrees\n.korvane/\n"},
  };
  for (const auto& c : cases) {
    // Without the removal, the file of the previous case would still be there for the case that
    // needs it missing.
    fs::remove(repo_ / ".gitignore");
    if (c.before) write(".gitignore", c.before);
    ASSERT_TRUE(ignore_korvane_dir(repo_).has_value()) << (c.before ? c.before : "(missing)");
    EXPECT_EQ(read(".gitignore"), c.after ? c.after : c.before) << (c.before ? c.before : "(missing)");
  }
}

TEST_F(IgnoreFilesTest, TheWorktreesLineIsItsOwn) {
  // The line for the project folder must not pass for the worktrees one, although both begin with
  // the same letters.
  write(".gitignore", ".korvane/\n");
  ASSERT_TRUE(ignore_worktrees_dir(repo_).has_value());
  EXPECT_EQ(read(".gitignore"), ".korvane/\n.korvane-worktrees\n");
  ASSERT_TRUE(ignore_worktrees_dir(repo_).has_value());
  // The form with a trailing slash also counts as present, so no second line may follow it.
  write(".gitignore", ".korvane-worktrees/\n");
  ASSERT_TRUE(ignore_worktrees_dir(repo_).has_value());
  EXPECT_EQ(read(".gitignore"), ".korvane-worktrees/\n");
  // And git agrees that the folder is ignored.
  fs::create_directories(repo_ / ".korvane-worktrees" / "t1");
  // Git does not report empty folders, so without a file in it the status below would be empty
  // even if nothing were ignored.
  write(".korvane-worktrees/t1/file", "x");
  EXPECT_EQ(git({"status", "--porcelain", "--", ".korvane-worktrees"}), "");
}

TEST_F(IgnoreFilesTest, UnreadableFilesAreNeverWritten) {
  // The byte 0xff cannot occur in UTF-8. The blank after it ends the hex escape, which would
  // otherwise take in the "b" of "bytes".
  write(".gitignore", "bad \xff bytes\n");
  EXPECT_EQ(ignore_korvane_dir(repo_).error(), "Failed to read .gitignore: the file is not valid UTF-8");
  EXPECT_EQ(ignore_worktrees_dir(repo_).error(), "Failed to read .gitignore: the file is not valid UTF-8");
  EXPECT_EQ(read(".gitignore"), "bad \xff bytes\n");
}

// A .gitignore committed as a link to a file elsewhere must not be read or rewritten through.
TEST_F(IgnoreFilesTest, ALinkedIgnoreOrAttributesFileIsRefused) {
  testing::write_text(root_ / "victim", "precious\n");
  fs::create_symlink(root_ / "victim", repo_ / ".gitignore");
  fs::create_symlink(root_ / "victim", repo_ / ".gitattributes");
  // Error 40 is ELOOP on Linux, which an open that refuses to follow links gives for a link.
  EXPECT_EQ(ignore_korvane_dir(repo_).error(),
            "Failed to read .gitignore: Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(install_memory_merge_policy(repo_, {}).error(),
            "Failed to read .gitattributes: Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(testing::read_text(root_ / "victim"), "precious\n");
  // Replacing the link with a new file would leave the victim intact too, so the link itself is
  // checked as well.
  EXPECT_TRUE(fs::is_symlink(repo_ / ".gitignore"));
}

TEST_F(IgnoreFilesTest, TheMemoryMergePolicyLineAndDriver) {
  // Blanks around the line are ignored, but two blanks inside it make it a different line, and the
  // exact one is added below.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {nullptr, ".korvane/memory/** merge=korvane-ours\n"},
      {"*.png binary", "*.png binary\n.korvane/memory/** merge=korvane-ours\n"},
      {"  .korvane/memory/** merge=korvane-ours \n", nullptr},
      {".korvane/memory/**  merge=korvane-ours\n",
       ".korvane/memory/**  merge=korvane-ours\n.korvane/memory/** merge=korvane-ours\n"},
  };
  for (const auto& c : cases) {
    fs::remove(repo_ / ".gitattributes");
    // Starting from another value shows that the driver is overwritten, even when the attributes
    // line is already there.
    git({"config", "merge.korvane-ours.driver", "old"});
    if (c.before) write(".gitattributes", c.before);
    ASSERT_TRUE(install_memory_merge_policy(repo_, {}).has_value());
    EXPECT_EQ(read(".gitattributes"), c.after ? c.after : c.before);
    EXPECT_EQ(git({"config", "merge.korvane-ours.driver"}), "true");
  }
  ASSERT_TRUE(install_memory_merge_policy(repo_, {}).has_value());
  // --get-all prints one line for each stored value, so a single "true" shows that repeated
  // installs do not pile up.
  EXPECT_EQ(git({"config", "--get-all", "merge.korvane-ours.driver"}), "true");
}

TEST_F(IgnoreFilesTest, TheMemoryPolicyKeepsTheLocalVersionOnMerges) {
  write(".korvane/memory/facts.md", "base\n");
  ASSERT_TRUE(install_memory_merge_policy(repo_, {}).has_value());
  commit_all("memory");
  git({"checkout", "-q", "-b", "side"});
  // Both branches must change the file after they part. Git takes a change made on one side alone
  // without asking the merge driver.
  write(".korvane/memory/facts.md", "side\n");
  commit_all("side memory");
  git({"checkout", "-q", "main"});
  write(".korvane/memory/facts.md", "local\n");
  commit_all("local memory");
  git({"merge", "-q", "--no-edit", "side"});
  EXPECT_EQ(read(".korvane/memory/facts.md"), "local\n");
}

TEST_F(IgnoreFilesTest, RuntimeFilesStayOutOfEveryAdd) {
  ASSERT_TRUE(exclude_korvane_runtime_files(repo_).has_value());
  ASSERT_TRUE(exclude_korvane_runtime_files(repo_).has_value());
  EXPECT_EQ(
      testing::read_text(repo_ / ".git" / "info" / "exclude").find("/.korvane/.sync.lock\n/.korvane/.mcp-port\n") !=
          std::string::npos,
      true);
  write(".korvane/.mcp-port", "4242");
  // This ordinary task file must get staged, which proves that the add works and that the port
  // file is missing because of its exclude.
  write(".korvane/tasks/t1/new.md", "n");
  git({"add", "-A", ".korvane"});
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), ".korvane/tasks/t1/new.md");
}

TEST_F(IgnoreFilesTest, TheFirstSyncLockKeepsItsFileOutOfGit) {
  { ASSERT_TRUE(acquire_sync_lock(repo_).has_value()); }
  // The lock file outlives the lock, so the clean status below comes from the exclude and not from
  // a file that has gone.
  EXPECT_TRUE(fs::exists(repo_ / ".korvane" / ".sync.lock"));
  EXPECT_EQ(git({"status", "--porcelain"}), "");
}

}  // namespace
}  // namespace korvane::worktree
