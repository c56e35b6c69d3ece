// Merging the base into a task worktree, against real worktrees with a .korvane link.
#include "git/worktree/base_merge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "task_worktree_fixture.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/merge_tree.h"
#include "git/worktree/repo_queries.h"

namespace korvane::worktree {
namespace {

using testing::GitCallRecorder;
using testing::read_text;
using testing::ScopedEnv;
using testing::starts_with_words;
using testing::write_text;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kMessage = "sync(task-login-ab12): pull in main";
constexpr const char* kLocalChanges =
    "merge failed: Your local changes to the following files would be overwritten by merge:\n  ";

class BaseMergeTest : public testing::TaskWorktreeTest {
 protected:
  Result<BaseSyncOutcome> merge(std::uint32_t count = 1) {
    return merge_base_into_worktree(wt_, kMessage, "main", count, {});
  }
};

TEST(LockFileNames, LastComponentDecides) {
  const struct {
    const char* path;
    bool lock;
  } cases[] = {
      {"package-lock.json", true},
      {"frontend/yarn.lock", true},
      {"a/b/Cargo.lock", true},
      {".terraform.lock.hcl", true},
      {"MODULE.bazel.lock", true},
      {"x.opam.locked", true},
      {".opam.locked", false},
      {"cargo.lock", false},
      {"yarn.lock/readme.md", false},
      {"package-lock.json.bak", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_lock_file_path(c.path), c.lock) << c.path;
}

TEST_F(BaseMergeTest, ACleanMergeMakesATwoParentCommitAndKeepsTheLinkAndUntrackedFiles) {
  open_worktree();
  const std::string task_tip = task_commit({{"src/task.txt", "task\n"}});
  commit_on("main", {{"src/base.txt", "base\n"}});
  const std::string base_tip = commit_on("main", {{"README.md", "hello from base\n"}});
  write_text(wt_ / "scratch.txt", "agent notes\n");
  write(".korvane/tasks/t1/state.json", "{\"live\":true}\n");

  const BaseSyncSynced done = synced(merge(2));
  EXPECT_TRUE(done.auto_resolved_lock_files.empty());
  EXPECT_EQ(done.merged_commits, 2u);

  EXPECT_EQ(git(wt_, {"rev-parse", "HEAD^1"}), task_tip);
  EXPECT_EQ(git(wt_, {"rev-parse", "HEAD^2"}), base_tip);
  EXPECT_EQ(git(wt_, {"log", "-1", "--format=%B"}), kMessage);
  EXPECT_EQ(rev("refs/heads/" + branch()), head());
  EXPECT_EQ(read_text(wt_ / "src/base.txt"), "base\n");
  EXPECT_EQ(read_text(wt_ / "README.md"), "hello from base\n");
  EXPECT_EQ(read_text(wt_ / "scratch.txt"), "agent notes\n");
  // The shared project folder is linked again, untouched, and hidden from git.
  EXPECT_EQ(worktree_korvane_shape(wt_), "junction");
  EXPECT_EQ(read(".korvane/tasks/t1/state.json"), "{\"live\":true}\n");
  EXPECT_EQ(git(wt_, {"status", "--porcelain"}), "?? scratch.txt");
  std::istringstream flags(git(wt_, {"ls-files", "-v", "--", ".korvane"}));
  int marked = 0;
  for (std::string line; std::getline(flags, line); ++marked) EXPECT_THAT(line, StartsWith("S ")) << line;
  EXPECT_GT(marked, 0);
}

TEST_F(BaseMergeTest, TrackedChangesOutsideTheProjectFolderRefuseTheMerge) {
  write("a.txt", "a\n");
  write("b/c.txt", "c\n");
  commit_all("two files");
  open_worktree();
  commit_on("main", {{"src/base.txt", "base\n"}});
  const std::string before = head();

  // Only the project folder changed: the merge goes on.
  write(".korvane/tasks/t1/task.md", "---\nstage: build\n---\n# Edited\n");
  synced(merge());

  commit_on("main", {{"src/more.txt", "more\n"}});
  write_text(wt_ / "a.txt", "edited\n");
  write_text(wt_ / "b/c.txt", "edited\n");
  const std::string merged = head();
  EXPECT_EQ(conflict_text(merge()), std::string(kLocalChanges) + "a.txt b/c.txt");
  EXPECT_EQ(head(), merged);
  EXPECT_NE(merged, before);
  EXPECT_EQ(read_text(wt_ / "a.txt"), "edited\n");
}

TEST_F(BaseMergeTest, AnUntrackedFileWhereTheMergeAddsOneIsRefusedNotOverwritten) {
  commit_on("main", {{"tools/run.sh", "run\n"}});
  open_worktree();
  // The base brings a new file, a file where a folder stood, and a folder where nothing was.
  commit_on("main", {{"src/new.txt", "from base\n"},
                     {"tools/run.sh", std::nullopt},
                     {"tools", "now a file\n"},
                     {"docs/guide.md", "guide\n"}});
  write_text(wt_ / "src/new.txt", "agent's draft\n");
  write_text(wt_ / "tools/local.txt", "agent's tool notes\n");
  write_text(wt_ / "docs", "a file where the base has a folder\n");
  const std::string before = head();

  EXPECT_EQ(conflict_text(merge()), std::string(kLocalChanges) + "docs/guide.md src/new.txt tools");
  EXPECT_EQ(read_text(wt_ / "src/new.txt"), "agent's draft\n");
  EXPECT_EQ(read_text(wt_ / "tools/local.txt"), "agent's tool notes\n");
  EXPECT_EQ(read_text(wt_ / "docs"), "a file where the base has a folder\n");
  EXPECT_EQ(head(), before);
  EXPECT_EQ(worktree_korvane_shape(wt_), "junction");

  // Tracked entries in the way are the merge's to replace.
  fs::remove(wt_ / "src/new.txt");
  fs::remove(wt_ / "tools/local.txt");
  fs::remove(wt_ / "docs");
  synced(merge());
  EXPECT_EQ(read_text(wt_ / "tools"), "now a file\n");
  EXPECT_EQ(read_text(wt_ / "docs/guide.md"), "guide\n");
  EXPECT_EQ(git(wt_, {"status", "--porcelain"}), "");
}

TEST_F(BaseMergeTest, ATrackedFileTheBaseTurnsIntoAFolderIsNotInTheWay) {
  commit_on("main", {{"notes", "a tracked file\n"}});
  open_worktree();
  commit_on("main", {{"notes", std::nullopt}, {"notes/today.md", "today\n"}});
  synced(merge());
  EXPECT_EQ(read_text(wt_ / "notes/today.md"), "today\n");
}

TEST_F(BaseMergeTest, LockFileConflictsKeepTheTaskVersion) {
  commit_on("main", {{"package-lock.json", "{\"v\":1}\n"}, {"frontend/yarn.lock", "v1\n"}});
  open_worktree();
  task_commit({{"package-lock.json", "{\"v\":\"task\"}\n"}, {"frontend/yarn.lock", "task\n"}});
  commit_on(
      "main",
      {{"package-lock.json", "{\"v\":\"base\"}\n"}, {"frontend/yarn.lock", "base\n"}, {"src/base.txt", "base\n"}});

  const BaseSyncSynced done = synced(merge());
  EXPECT_EQ(done.auto_resolved_lock_files, (std::vector<std::string>{"frontend/yarn.lock", "package-lock.json"}));
  EXPECT_EQ(git(wt_, {"show", "HEAD:package-lock.json"}), "{\"v\":\"task\"}");
  EXPECT_EQ(read_text(wt_ / "frontend/yarn.lock"), "task\n");
  EXPECT_EQ(read_text(wt_ / "src/base.txt"), "base\n");
  EXPECT_EQ(git(wt_, {"status", "--porcelain"}), "");
  EXPECT_TRUE(private_index_files(resolve_git_dir(wt_).value()).empty());
}

TEST_F(BaseMergeTest, ConflictsTheLockRuleCannotSettleAreReportedWithTheirPaths) {
  commit_on("main", {{"package-lock.json", "{\"v\":1}\n"}});
  open_worktree();
  const std::string tip = task_commit({{"package-lock.json", "{\"v\":\"task\"}\n"}, {"src/app.txt", "task\n"}});
  commit_on("main", {{"package-lock.json", "{\"v\":\"base\"}\n"}, {"src/app.txt", "base\n"}});
  EXPECT_EQ(conflict_text(merge()), "Conflicted paths:\n  package-lock.json\n  src/app.txt");
  EXPECT_EQ(head(), tip);

  // A lock file the task deleted while the base changed it has no task version to keep.
  git(wt_, {"reset", "-q", "--hard", "HEAD~1"});
  task_commit({{"package-lock.json", std::nullopt}});
  EXPECT_EQ(conflict_text(merge()), "Conflicted paths:\n  package-lock.json");
}

// A task branch never carries a project folder of its own against the base it
// pulled in: a merge of the branch elsewhere would hand the difference on.
TEST_F(BaseMergeTest, TheProjectFolderIsTheBasesEvenWhereItConflicted) {
  git({"branch", branch(), "main"});
  commit_on(branch(),
            {{".korvane/tasks/t1/state.json", "{\"side\":\"task\"}\n"}, {".korvane/tasks/t1/task.md", std::nullopt}});
  commit_on("main", {{".korvane/tasks/t1/state.json", "{\"side\":\"base\"}\n"},
                     {".korvane/tasks/t2/task.md", "# t2\n"},
                     {"src/base.txt", "base\n"}});
  open_worktree();

  synced(merge());
  EXPECT_EQ(git(wt_, {"rev-parse", "HEAD:.korvane"}), rev("main:.korvane"));
  EXPECT_EQ(read_text(wt_ / "src/base.txt"), "base\n");
  EXPECT_EQ(read(".korvane/tasks/t1/state.json"), "{}\n");
  EXPECT_EQ(worktree_korvane_shape(wt_), "junction");
}

TEST_F(BaseMergeTest, ATaskCommitBetweenReadAndMoveLeavesTheWorktreeAlone) {
  open_worktree();
  commit_on("main", {{"src/base.txt", "base\n"}});
  std::string agent_tip;
  GitCallRecorder recorder(
      [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
        if (agent_tip.empty() && starts_with_words(command, {"update-ref", "--end-of-options", "HEAD"})) {
          agent_tip = task_commit({{"src/agent.txt", "agent\n"}}, "agent commit");
        }
        return std::nullopt;
      });
  EXPECT_THAT(conflict_text(merge()), StartsWith("post-sync index cleanup failed: update-ref HEAD failed: "));
  EXPECT_EQ(head(), agent_tip);
  EXPECT_FALSE(fs::exists(wt_ / "src/base.txt"));
  EXPECT_EQ(git(wt_, {"status", "--porcelain"}), "");
}

TEST_F(BaseMergeTest, AFailedRewriteMovesHeadBackAndRestoresTheLink) {
  open_worktree();
  const std::string before = head();
  commit_on("main", {{"src/base.txt", "base\n"}});
  const fs::path index_lock = resolve_git_dir(wt_).value() / "index.lock";
  bool locked = false;
  GitCallRecorder recorder(
      [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
        // Another git in the worktree holds its index, once.
        if (!locked && starts_with_words(command, {"read-tree", "--reset"})) {
          write_text(index_lock, "");
          locked = true;
        }
        return std::nullopt;
      });
  const std::string message = conflict_text(merge());
  EXPECT_THAT(message, StartsWith("post-sync index cleanup failed: read-tree HEAD failed: "));
  EXPECT_THAT(message, HasSubstr("index.lock"));
  EXPECT_EQ(head(), before);
  EXPECT_EQ(worktree_korvane_shape(wt_), "junction");
  EXPECT_EQ(read_text(wt_ / ".korvane/config.yaml"), read(".korvane/config.yaml"));

  // Once the index is free the same merge goes through.
  fs::remove(index_lock);
  synced(merge());
  EXPECT_EQ(read_text(wt_ / "src/base.txt"), "base\n");
}

TEST_F(BaseMergeTest, AGitThatCannotStartIsAnErrorAndLeavesHeadWhereItWas) {
  open_worktree();
  const std::string before = head();
  commit_on("main", {{"src/base.txt", "base\n"}});
  const struct {
    std::vector<std::string> call;
    const char* error;
  } cases[] = {
      {{"diff", "--name-only"}, "Failed to invoke git diff --name-only HEAD: "},
      {{"update-ref"}, "Failed to invoke git update-ref HEAD: "},
      {{"read-tree", "--reset"}, "Failed to invoke git read-tree --reset -u HEAD: "},
  };
  for (const auto& c : cases) {
    GitCallRecorder recorder(testing::fail_to_start(c.call));
    auto outcome = merge();
    ASSERT_FALSE(outcome) << c.error;
    EXPECT_THAT(outcome.error(), StartsWith(c.error));
    EXPECT_EQ(head(), before) << c.error;
    EXPECT_EQ(worktree_korvane_shape(wt_), "junction") << c.error;
  }
  synced(merge());
}

TEST_F(BaseMergeTest, AnOldGitIsAToolingError) {
  open_worktree();
  commit_on("main", {{"src/base.txt", "base\n"}});
  testing::GitShim shim(root_ / "shim");
  ScopedEnv fail("KORVANE_GIT_SHIM_FAIL", "merge-tree");
  ScopedEnv code("KORVANE_GIT_SHIM_FAIL_CODE", "129");
  ScopedEnv text("KORVANE_GIT_SHIM_FAIL_STDERR", "usage: git merge-tree <base-tree> <branch1> <branch2>");
  EXPECT_EQ(conflict_text(merge()), "git tooling error: " + kGitTooOldForMergeTree);
}

TEST_F(BaseMergeTest, UnresolvableRevisionsAreErrors) {
  open_worktree();
  auto missing = merge_base_into_worktree(wt_, kMessage, "no-such-branch", 1, {});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("git rev-parse failed: "));
}

}  // namespace
}  // namespace korvane::worktree
