// The task worktree check against real git: the one folder a task's worktree
// may be, links on the way to it, git's own top level, and the branch checked out.
#include "git/worktree/task_worktree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "git_fixture.h"
#include "git/worktree/worktree_create.h"

namespace korvane::worktree {
namespace {

using testing::GitCallRecorder;
using testing::GitRepoTest;
namespace fs = std::filesystem;

constexpr const char* kId = "task-check-1";

class TaskWorktreeCheck : public GitRepoTest {
 protected:
  fs::path expected() const { return repo_ / ".korvane-worktrees" / kId; }
  std::string refused(const std::string& why) const {
    return std::string("Worktree of task ") + kId + " refused: " + why;
  }
};

TEST_F(TaskWorktreeCheck, TheTasksOwnWorktreeOnItsBranchPasses) {
  ASSERT_TRUE(create_worktree(repo_, kId, "main", std::nullopt, {}));
  auto checked = checked_task_worktree(repo_, kId, {});
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, expected());
  EXPECT_TRUE(is_registered_task_worktree(repo_, expected(), {}));
}

TEST_F(TaskWorktreeCheck, NothingThereIsThePathWithoutAskingGit) {
  GitCallRecorder recorder;
  EXPECT_EQ(checked_task_worktree(repo_, kId, {}), Result<fs::path>(expected()));
  fs::create_directories(repo_ / ".korvane-worktrees");
  EXPECT_EQ(checked_task_worktree(repo_, kId, {}), Result<fs::path>(expected()));
  EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(TaskWorktreeCheck, EveryOtherFolderIsRefused) {
  const fs::path victim = root_ / "victim";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"worktrees folder is a link",
       [&] {
         fs::create_directories(victim / kId);
         fs::create_directory_symlink(victim, repo_ / ".korvane-worktrees");
       },
       refused((repo_ / ".korvane-worktrees").string() + " is a symbolic link")},
      {"worktree folder is a link to the main checkout",
       [&] {
         fs::create_directories(repo_ / ".korvane-worktrees");
         fs::create_directory_symlink(repo_, expected());
       },
       refused(expected().string() + " is a symbolic link")},
      {"worktree folder is a file", [&] { write(std::string(".korvane-worktrees/") + kId, "x"); },
       refused(expected().string() + " is not a folder")},
      {"plain folder inside the main checkout", [&] { fs::create_directories(expected() / "src"); },
       refused(expected().string() + " is not a git worktree of its own")},
      {"worktree on another branch",
       [&] {
         git({"worktree", "add", "-q", "-b", "other", expected().string(), "main"});
       },
       refused("HEAD is refs/heads/other, not refs/heads/feature/task-check-1")},
      {"worktree with a detached HEAD",
       [&] {
         git({"worktree", "add", "-q", "--detach", expected().string(), "main"});
       },
       refused("HEAD is detached, not on refs/heads/feature/task-check-1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto checked = checked_task_worktree(repo_, kId, {});
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), c.error);
    // Clean up for the next case, never through a link.
    run(repo_, {"worktree", "remove", "--force", expected().string()});
    std::error_code ignored;
    fs::remove(repo_ / ".korvane-worktrees", ignored);
    fs::remove_all(repo_ / ".korvane-worktrees", ignored);
    git({"worktree", "prune"});
    run(repo_, {"branch", "-D", "other"});
  }
  EXPECT_TRUE(fs::is_directory(victim / kId));
}

TEST_F(TaskWorktreeCheck, BadIdsAreRefusedFirst) {
  EXPECT_EQ(checked_task_worktree(repo_, "../x", {}).error(), "Invalid task ID: ../x");
  EXPECT_EQ(refuse_linked_task_worktree(repo_, "").error(), "Task ID must not be empty");
}

TEST_F(TaskWorktreeCheck, OnlyARegisteredWorktreeInsideTheWorktreesFolderMayBeDeleted) {
  ASSERT_TRUE(create_worktree(repo_, kId, "main", std::nullopt, {}));
  // Registered, but reached through a linked worktrees folder it is not inside.
  const fs::path moved = root_ / "moved-worktrees";
  fs::rename(repo_ / ".korvane-worktrees", moved);
  fs::create_directory_symlink(moved, repo_ / ".korvane-worktrees");
  EXPECT_FALSE(is_registered_task_worktree(repo_, expected(), {}));
  fs::remove(repo_ / ".korvane-worktrees");
  fs::rename(moved, repo_ / ".korvane-worktrees");
  EXPECT_TRUE(is_registered_task_worktree(repo_, expected(), {}));
  // Inside, but not registered: a folder git did not make.
  fs::create_directories(repo_ / ".korvane-worktrees/task-plain-1");
  EXPECT_FALSE(is_registered_task_worktree(repo_, repo_ / ".korvane-worktrees/task-plain-1", {}));
  // The main checkout is registered, but not inside.
  EXPECT_FALSE(is_registered_task_worktree(repo_, repo_, {}));
}

}  // namespace
}  // namespace korvane::worktree
