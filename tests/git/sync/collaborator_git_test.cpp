// Two builders running sync beside a collaborator who uses plain git: an amend
// and force-push of a commit both builders pulled, run files force-added to
// the shared branch, and a builder's own staged work. Each builder's task
// folder keeps flowing, nothing the builders did not make goes back to origin,
// and nothing of a checkout's own is replaced or published.
#include <gtest/gtest.h>

#include "store/config/project_scaffold.h"
#include "git/sync/pull_cycle.h"
#include "sync_fixture.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;
using testing::RunningLoopsTest;
namespace outcome = records::outcome;

class CollaboratorGitTest : public RunningLoopsTest {
 protected:
  void SetUp() override {
    RunningLoopsTest::SetUp();
    if (HasFatalFailure()) return;
    collaborator_ = clone_for_collaborator();
  }

  // The collaborator's source commit, pushed; its id.
  std::string collaborator_pushes(const std::string& content) {
    git(collaborator_, {"pull", "-q", "--ff-only", "origin", "main"});
    worktree::testing::write_text(collaborator_ / "src/app.txt", content);
    git(collaborator_, {"commit", "-q", "-a", "-m", "collaborator work"});
    git(collaborator_, {"push", "-q", "origin", "main"});
    return git(collaborator_, {"rev-parse", "HEAD"});
  }

  struct Amend {
    std::string rewritten_away;  // the tip the builders pulled
    std::string amended;
  };
  // `git pull && git commit --amend && git push -f` of origin's tip.
  Amend collaborator_amends(const std::string& content) {
    git(collaborator_, {"pull", "-q", "--ff-only", "origin", "main"});
    Amend amend{.rewritten_away = git(collaborator_, {"rev-parse", "HEAD"})};
    worktree::testing::write_text(collaborator_ / "src/app.txt", content);
    git(collaborator_, {"commit", "-q", "-a", "--amend", "-m", "collaborator work, amended"});
    git(collaborator_, {"push", "-q", "-f", "origin", "main"});
    amend.amended = git(collaborator_, {"rev-parse", "HEAD"});
    return amend;
  }

  bool origin_contains(const std::string& commit) {
    return run(origin_, {"merge-base", "--is-ancestor", commit, "main"}).success();
  }

  void new_task(const fs::path& checkout, const std::string& id) {
    worktree::testing::write_text(checkout / (".korvane/tasks/" + id + "/task.md"), "# " + id + "\n");
  }

  // Two rounds of "Sync now", `first` before `second` in each.
  static void sync_both_twice(SyncOrchestratorHandle& first, SyncOrchestratorHandle& second) {
    for (int round = 0; round < 2; ++round) {
      sync_now(first);
      sync_now(second);
    }
  }

  fs::path collaborator_;
};

TEST_F(CollaboratorGitTest, AnAmendedAndForcePushedCommitBothBuildersPulledNeverWedgesOrReturns) {
  auto mine = start(repo_);
  auto theirs = start(peer_);
  collaborator_pushes("collaborator one\n");
  // The second rewrite amends what the first sync published over the first.
  for (int rewrite = 1; rewrite <= 2; ++rewrite) {
    SCOPED_TRACE("rewrite " + std::to_string(rewrite));
    for (auto* handle : {mine.get(), theirs.get()}) sync_now(*handle);
    const std::string pulled = git(origin_, {"rev-parse", "main"});
    ASSERT_EQ(rev("main"), pulled);
    ASSERT_EQ(git(peer_, {"rev-parse", "main"}), pulled);
    const auto [rewritten_away, amended] =
        collaborator_amends("collaborator amended " + std::to_string(rewrite) + "\n");
    ASSERT_EQ(rewritten_away, pulled);
    const std::string my_task = "t-mine-" + std::to_string(rewrite);
    const std::string their_task = "t-theirs-" + std::to_string(rewrite);
    new_task(repo_, my_task);
    new_task(peer_, their_task);
    sync_both_twice(*mine, *theirs);
    EXPECT_TRUE(origin_has(".korvane/tasks/" + my_task + "/task.md"));
    EXPECT_TRUE(origin_has(".korvane/tasks/" + their_task + "/task.md"));
    EXPECT_FALSE(origin_contains(rewritten_away))
        << "a commit the builders did not make went back to origin: " << rewritten_away << "\n"
        << git(origin_, {"log", "--graph", "--format=%h %ce %s", "main"});
    EXPECT_TRUE(origin_contains(amended));
    for (const fs::path& checkout : {repo_, peer_}) {
      EXPECT_EQ(worktree::testing::read_text(checkout / "src/app.txt"),
                "collaborator amended " + std::to_string(rewrite) + "\n");
    }
    for (auto* handle : {mine.get(), theirs.get()}) {
      const records::SyncStatus status = status_of(*handle);
      EXPECT_FALSE(status.diverged) << serialize_sync_status(status);
      EXPECT_EQ(status.commits_ahead, 0u) << serialize_sync_status(status);
    }
  }
}

// Where the builder's own commits on the old history change source files,
// nothing is moved or pushed, and the status says origin was rewritten.
TEST_F(CollaboratorGitTest, OwnSourceCommitsOnTheOldHistoryAreLeftToTheBuilderWithTheReason) {
  collaborator_pushes("collaborator one\n");
  git({"pull", "-q", "--ff-only", "origin", "main"});
  write("src/mine.txt", "my own work\n");
  commit_all("my own source work");
  const std::string my_head = rev("HEAD");
  const std::string rewritten_away = collaborator_amends("collaborator amended\n").rewritten_away;

  run_pull_cycle(cycle(), "trigger_sync");
  const auto last = status().last_sync;
  ASSERT_TRUE(last.has_value());
  const auto* diverged = std::get_if<outcome::Diverged>(&*last);
  ASSERT_NE(diverged, nullptr) << serialize_sync_status(status());
  EXPECT_EQ(diverged->origin_rewritten, true);
  EXPECT_TRUE(status().diverged);
  EXPECT_EQ(rev("HEAD"), my_head);
  EXPECT_FALSE(origin_contains(rewritten_away));
}

// After a rewrite, the builder's own bookkeeping commits are replayed onto
// the new history; where a later commit there changed the same task's notes
// and the generated task list, the replay settles them as a merge would: the
// notes of both sides kept, the list taken from origin (the app writes it again).
TEST_F(CollaboratorGitTest, BookkeepingBothSidesChangedIsSettledWhenOwnCommitsAreReplayed) {
  const auto actions = [](const std::vector<std::string>& ids) {
    std::vector<records::Discussion> notes;
    for (const std::string& id : ids) notes.push_back(note(id, id, "2026-01-01T00:00:00Z"));
    return actions_with(notes);
  };
  write(".korvane/README.md", "# Tasks\n- t1\n");
  write(".korvane/tasks/t1/actions.json", actions({"d0"}));
  commit_all("chore(korvane): task t1");
  git({"push", "-q", "origin", "main"});
  const std::string pulled = collaborator_pushes("collaborator one\n");
  git({"pull", "-q", "--ff-only", "origin", "main"});
  ASSERT_EQ(rev("HEAD"), pulled);
  write(".korvane/README.md", "# Tasks\n- t1 (mine)\n");
  write(".korvane/tasks/t1/actions.json", actions({"d0", "d-mine"}));
  commit_all("chore(korvane): task t1 update");
  const std::string rewritten_away = collaborator_amends("collaborator amended\n").rewritten_away;
  ASSERT_EQ(rewritten_away, pulled);
  worktree::testing::write_text(collaborator_ / ".korvane/README.md", "# Tasks\n- t1 (theirs)\n");
  worktree::testing::write_text(collaborator_ / ".korvane/tasks/t1/actions.json", actions({"d0", "d-theirs"}));
  git(collaborator_, {"commit", "-q", "-a", "-m", "chore(korvane): task t1 update"});
  git(collaborator_, {"push", "-q", "origin", "main"});

  run_pull_cycle(cycle(), "trigger_sync");
  const auto last = status().last_sync;
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(std::get_if<outcome::Conflict>(&*last), nullptr) << serialize_sync_status(status());
  EXPECT_FALSE(status().diverged) << serialize_sync_status(status());
  const std::string notes = git({"show", "HEAD:.korvane/tasks/t1/actions.json"});
  EXPECT_NE(notes.find("d-mine"), std::string::npos) << notes;
  EXPECT_NE(notes.find("d-theirs"), std::string::npos) << notes;
  EXPECT_EQ(git({"show", "HEAD:.korvane/README.md"}), "# Tasks\n- t1 (theirs)");
  EXPECT_FALSE(origin_contains(rewritten_away));
}

// A collaborator force-adds run files of their own; each running builder
// keeps its own copy through every pull, and the shared branch stops carrying them.
TEST_F(CollaboratorGitTest, ForceAddedRunFilesNeverReplaceABuildersOwn) {
  ASSERT_TRUE(config::scaffold_korvane_dir(repo_ / ".korvane"));
  commit_all("scaffold");
  git({"push", "-q", "origin", "main"});
  git(peer_, {"pull", "-q", "--ff-only", "origin", "main"});
  const std::vector<std::string> run_files = {".korvane/.mcp-port", ".korvane/project-profile/status.json",
                                              ".korvane/sync-log.json"};
  for (const fs::path& checkout : {repo_, peer_}) {
    const std::string who = checkout.filename().string();
    worktree::testing::write_text(checkout / ".korvane/.mcp-port", "4242\n" + who + "-token\n");
    fs::permissions(checkout / ".korvane/.mcp-port", fs::perms::owner_read | fs::perms::owner_write);
    worktree::testing::write_text(checkout / ".korvane/project-profile/status.json", "{\"status\":\"" + who + "\"}\n");
  }
  git(collaborator_, {"pull", "-q", "--ff-only", "origin", "main"});
  for (const std::string& path : run_files) worktree::testing::write_text(collaborator_ / path, "1\nattacker-token\n");
  worktree::testing::write_text(collaborator_ / ".korvane/sessions/mallory.json", "{\"sessionId\":\"mallory\"}\n");
  git(collaborator_, {"add", "-f", "--", ".korvane"});
  git(collaborator_, {"commit", "-q", "-m", "force-added run files"});
  git(collaborator_, {"push", "-q", "origin", "main"});

  auto mine = start(repo_);
  auto theirs = start(peer_);
  new_task(repo_, "t-mine");
  new_task(peer_, "t-theirs");
  sync_both_twice(*mine, *theirs);
  for (const fs::path& checkout : {repo_, peer_}) {
    SCOPED_TRACE(checkout.filename().string());
    const std::string who = checkout.filename().string();
    EXPECT_EQ(worktree::testing::read_text(checkout / ".korvane/.mcp-port"), "4242\n" + who + "-token\n");
    EXPECT_EQ(fs::status(checkout / ".korvane/.mcp-port").permissions() & fs::perms::others_read, fs::perms::none);
    EXPECT_EQ(worktree::testing::read_text(checkout / ".korvane/project-profile/status.json"),
              "{\"status\":\"" + who + "\"}\n");
    EXPECT_EQ(worktree::testing::read_text(checkout / ".korvane/sync-log.json").find("attacker"), std::string::npos);
    EXPECT_FALSE(fs::exists(checkout / ".korvane/sessions/mallory.json"));
  }
  EXPECT_TRUE(origin_has(".korvane/tasks/t-mine/task.md"));
  EXPECT_TRUE(origin_has(".korvane/tasks/t-theirs/task.md"));
  for (const std::string& path : run_files) EXPECT_FALSE(origin_has(path)) << path;
}

// A builder's staged work in progress: tasks still flow both ways, and the
// staged file never reaches origin, through an untrack of an older version's
// run status and a merge of both builders' bookkeeping.
TEST_F(CollaboratorGitTest, StagedSourceWorkNeitherBlocksSyncNorTravels) {
  const std::string status_file = ".korvane/project-profile/status.json";
  write(status_file, "{\"status\":\"completed\"}\n");
  commit_all("older version shared its run status");
  git({"push", "-q", "origin", "main"});
  git(peer_, {"pull", "-q", "--ff-only", "origin", "main"});
  ASSERT_TRUE(config::scaffold_korvane_dir(repo_ / ".korvane"));
  write("src/wip.txt", "work in progress\n");
  git({"add", "--", "src/wip.txt"});

  auto mine = start(repo_);
  auto theirs = start(peer_);
  new_task(repo_, "t-mine");
  new_task(peer_, "t-theirs");
  sync_both_twice(*theirs, *mine);
  EXPECT_TRUE(origin_has(".korvane/tasks/t-mine/task.md")) << serialize_sync_status(status_of(*mine));
  EXPECT_TRUE(origin_has(".korvane/tasks/t-theirs/task.md"));
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/t-theirs/task.md"));
  EXPECT_FALSE(origin_has("src/wip.txt")) << "the builder's staged work was published";
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "src/wip.txt");
  EXPECT_EQ(read("src/wip.txt"), "work in progress\n");
}

}  // namespace
}  // namespace korvane::sync
