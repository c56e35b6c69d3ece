// A collaborator who uses plain git rewrites commits a builder had already
// pushed: an amend of the builder's fix, a squash over the builder's own
// commits, a squash of two of its project-folder commits on one task, a reset
// of the base to its first commit. Two builders run sync loops beside them;
// each keeps syncing, publishes what it holds in the project folder, never
// puts an old version of a rewritten commit back, and ends level with origin.
#include <gtest/gtest.h>

#include "git/sync/pull_cycle.h"
#include "sync_fixture.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;
using testing::RunningLoopsTest;
namespace outcome = records::outcome;

class OwnRewriteTest : public RunningLoopsTest {
 protected:
  void SetUp() override {
    RunningLoopsTest::SetUp();
    if (HasFatalFailure()) return;
    collaborator_ = clone_for_collaborator();
    mine_ = start(repo_);
    theirs_ = start(peer_);
  }

  // The collaborator rewrites origin's main as `rewrite` (a shell command run
  // in their up-to-date clone) and force-pushes it.
  void collaborator_rewrites(const std::string& rewrite) {
    git(collaborator_, {"pull", "-q", "--ff-only", "origin", "main"});
    const platform::ProcessResult done = run_shell(collaborator_, rewrite);
    ASSERT_TRUE(done.success()) << rewrite << ": " << done.err;
    git(collaborator_, {"push", "-q", "-f", "origin", "main"});
  }

  platform::ProcessResult run_shell(const fs::path& dir, const std::string& script) {
    platform::ProcessCommand command{.program = "sh", .args = {"-c", script}, .working_dir = dir};
    command.env_set = {{"LC_ALL", "C.UTF-8"}};
    auto result = platform::run_process(command);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(platform::ProcessResult{});
  }

  bool origin_contains(const std::string& commit) {
    return run(origin_, {"merge-base", "--is-ancestor", commit, "main"}).success();
  }

  void new_task(const fs::path& checkout, const std::string& id) {
    worktree::testing::write_text(checkout / (".korvane/tasks/" + id + "/task.md"), "# " + id + "\n");
  }

  void sync_both_twice() {
    for (int round = 0; round < 2; ++round) {
      sync_now(*mine_);
      sync_now(*theirs_);
    }
  }

  // Both builders level with origin, neither diverged nor stopped on a conflict.
  void expect_level_with_origin() {
    const std::string origin_tip = git(origin_, {"rev-parse", "main"});
    for (auto* handle : {mine_.get(), theirs_.get()}) {
      const records::SyncStatus status = status_of(*handle);
      EXPECT_FALSE(status.diverged) << serialize_sync_status(status);
      EXPECT_EQ(status.commits_ahead, 0u) << serialize_sync_status(status);
      ASSERT_TRUE(status.last_sync.has_value()) << serialize_sync_status(status);
      EXPECT_EQ(std::get_if<outcome::Conflict>(&*status.last_sync), nullptr) << serialize_sync_status(status);
      EXPECT_EQ(std::get_if<outcome::Diverged>(&*status.last_sync), nullptr) << serialize_sync_status(status);
    }
    EXPECT_EQ(rev("main"), origin_tip) << git(origin_, {"log", "--graph", "--format=%h %ce %s", "main"});
    EXPECT_EQ(git(peer_, {"rev-parse", "main"}), origin_tip);
  }

  fs::path collaborator_;
  std::shared_ptr<SyncOrchestratorHandle> mine_;
  std::shared_ptr<SyncOrchestratorHandle> theirs_;
};

// "I touched up your commit": the amended fix is what both builders end with,
// and the builder's own old version never goes back to origin.
TEST_F(OwnRewriteTest, ACollaboratorsAmendOfMyPushedFixIsTakenAndNeverUndone) {
  write("src/app.txt", "one\ntwo fixed\nthree\n");
  commit_all("fix the second line");
  const std::string my_fix = rev("HEAD");
  sync_both_twice();
  ASSERT_TRUE(origin_contains(my_fix));
  collaborator_rewrites(
      "printf 'one\\ntwo fixed better\\nthree\\n' > src/app.txt && git commit -q -a --amend --no-edit");
  new_task(repo_, "t-mine");
  new_task(peer_, "t-theirs");
  sync_both_twice();

  EXPECT_FALSE(origin_contains(my_fix)) << "the old version of the amended fix went back";
  for (const fs::path& checkout : {repo_, peer_}) {
    EXPECT_EQ(worktree::testing::read_text(checkout / "src/app.txt"), "one\ntwo fixed better\nthree\n");
  }
  EXPECT_TRUE(origin_has(".korvane/tasks/t-mine/task.md"));
  EXPECT_TRUE(origin_has(".korvane/tasks/t-theirs/task.md"));
  expect_level_with_origin();
}

// A squash of recent history that holds my source commit and my task commit
// among a collaborator's: my later work still flows, nothing conflicts.
TEST_F(OwnRewriteTest, ASquashOverMyOwnCommitsNeitherConflictsNorReturnsThem) {
  const std::string first = rev("HEAD");
  write("src/mine.txt", "my source work\n");
  commit_all("my source work");
  const std::string my_source = rev("HEAD");
  new_task(repo_, "t-early");
  sync_both_twice();
  ASSERT_TRUE(origin_has(".korvane/tasks/t-early/task.md"));
  collaborator_rewrites(
      "echo collaborator > src/theirs.txt && git add -A && git commit -q -m 'collaborator work' && "
      "git reset -q --soft " +
      first + " && git commit -q -m 'one squashed commit'");
  new_task(repo_, "t-mine");
  new_task(peer_, "t-theirs");
  sync_both_twice();

  EXPECT_FALSE(origin_contains(my_source));
  for (const std::string path : {".korvane/tasks/t-early/task.md", ".korvane/tasks/t-mine/task.md",
                                 ".korvane/tasks/t-theirs/task.md", "src/mine.txt", "src/theirs.txt"}) {
    EXPECT_TRUE(origin_has(path)) << path;
  }
  expect_level_with_origin();
}

// Two of my project-folder commits on one task, squashed into one: the squash
// already holds their content, so there is nothing to replay and no conflict.
TEST_F(OwnRewriteTest, ASquashOfTwoOfMyTaskCommitsOnOneTaskSettlesWithoutAConflict) {
  const std::string first = rev("HEAD");
  write(".korvane/tasks/t1/task.md", "---\nstage: scope\n---\n# Fix the login form\n\nFirst thought.\n");
  commit_all("chore(korvane): task t1 update");
  write(".korvane/tasks/t1/task.md", "---\nstage: design\n---\n# Fix the login form\n\nFirst thought.\nSecond.\n");
  commit_all("chore(korvane): task t1 update");
  sync_both_twice();
  collaborator_rewrites("git reset -q --soft " + first + " && git commit -q -m 'chore(korvane): task t1 update'");
  new_task(repo_, "t-mine");
  sync_both_twice();

  EXPECT_TRUE(origin_has(".korvane/tasks/t-mine/task.md"));
  EXPECT_EQ(git(origin_, {"show", "main:.korvane/tasks/t1/task.md"}),
            "---\nstage: design\n---\n# Fix the login form\n\nFirst thought.\nSecond.");
  expect_level_with_origin();
}

// The base reset to its first commit: the first builder's next sync puts every
// task it holds back on origin, its own and the other builder's, and the
// other builder then ends level without a conflict.
TEST_F(OwnRewriteTest, AResetOfTheBaseToItsFirstCommitPutsEveryBuildersTasksBack) {
  const std::string first = rev("HEAD");
  new_task(repo_, "t-mine");
  sync_now(*mine_);
  new_task(peer_, "t-theirs");
  sync_now(*theirs_);
  sync_now(*mine_);
  ASSERT_TRUE(fs::exists(repo_ / ".korvane/tasks/t-theirs/task.md"));
  git(collaborator_, {"push", "-q", "-f", "origin", first + ":refs/heads/main"});
  ASSERT_FALSE(origin_has(".korvane/tasks/t-mine/task.md"));
  // Each builder has something new that waits, too.
  new_task(repo_, "t-mine-later");
  new_task(peer_, "t-theirs-later");

  sync_now(*mine_);
  for (const std::string id : {"t-mine", "t-theirs", "t-mine-later"}) {
    EXPECT_TRUE(origin_has(".korvane/tasks/" + id + "/task.md")) << id << " after the first builder's sync";
  }
  sync_both_twice();
  for (const std::string id : {"t1", "t-mine", "t-theirs", "t-mine-later", "t-theirs-later"}) {
    EXPECT_TRUE(origin_has(".korvane/tasks/" + id + "/task.md")) << id;
    EXPECT_TRUE(fs::exists(repo_ / (".korvane/tasks/" + id + "/task.md"))) << id;
    EXPECT_TRUE(fs::exists(peer_ / (".korvane/tasks/" + id + "/task.md"))) << id;
  }
  expect_level_with_origin();
}

}  // namespace
}  // namespace korvane::sync
