// Sync as a team meets it, on real git with a bare origin: a plain-git
// collaborator who rewrites the base branch, the run statuses every checkout
// writes for itself, notes and task documents both builders changed, and a
// "Sync now" right after a change that no tool queued.
#include <gtest/gtest.h>

#include <future>

#include "store/config/project_scaffold.h"
#include "records/actions/actions_json.h"
#include "git/sync/orchestrator_loop.h"
#include "git/sync/pull_cycle.h"
#include "git/sync/push_cycle.h"
#include "git/sync/shared_conflicts.h"
#include "sync_fixture.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunningLoopsTest;
namespace outcome = records::outcome;

class TeamSyncTest : public RunningLoopsTest {};

TEST_F(TeamSyncTest, ARewrittenRemoteBaseIsMergedBackInsteadOfWedgingTheFetch) {
  write(".korvane/tasks/t-mine/task.md", "# Mine\n");
  commit_all("chore(korvane): task t-mine create");
  git({"push", "-q", "origin", "main"});
  // A collaborator without korvane resets main past my task and force-pushes.
  git(peer_, {"reset", "-q", "--hard", "HEAD"});
  worktree::testing::write_text(peer_ / "src/peer.txt", "theirs\n");
  git(peer_, {"add", "-A"});
  git(peer_, {"commit", "-q", "-m", "peer work"});
  git(peer_, {"push", "-q", "-f", "origin", "main"});
  ASSERT_FALSE(origin_has(".korvane/tasks/t-mine/task.md"));

  run_pull_cycle(cycle(), "trigger_pull");
  const auto last = status().last_sync;
  ASSERT_TRUE(last && std::holds_alternative<outcome::Synced>(*last)) << serialize_sync_status(status());
  EXPECT_TRUE(origin_has(".korvane/tasks/t-mine/task.md"));
  EXPECT_TRUE(origin_has("src/peer.txt"));
  EXPECT_TRUE(fs::exists(repo_ / "src/peer.txt"));
  EXPECT_EQ(status().commits_ahead, 0u);
  EXPECT_EQ(status().commits_behind, 0u);
}

// The reset decided what became of the commit itself; the task it held is
// the team's and comes back as content, on top of origin's history.
TEST_F(TeamSyncTest, ARemoteBaseResetBehindMyTasksGetsThemBackAsContent) {
  write(".korvane/tasks/t-mine/task.md", "# Mine\n");
  commit_all("chore(korvane): task t-mine create");
  const std::string my_task = rev("HEAD");
  git({"push", "-q", "origin", "main"});
  const std::string initial = git({"rev-parse", "HEAD~1"});
  git(peer_, {"push", "-q", "-f", "origin", initial + ":refs/heads/main"});

  run_pull_cycle(cycle(), "trigger_pull");
  const auto last = status().last_sync;
  ASSERT_TRUE(last && std::holds_alternative<outcome::Synced>(*last)) << serialize_sync_status(status());
  EXPECT_TRUE(origin_has(".korvane/tasks/t-mine/task.md"));
  EXPECT_EQ(git(origin_, {"rev-parse", "main^"}), initial);
  EXPECT_FALSE(run(origin_, {"merge-base", "--is-ancestor", my_task, "main"}).success());
  EXPECT_EQ(status().commits_ahead, 0u);
  EXPECT_EQ(status().commits_behind, 0u);
}

// Both sides changed one task's work state since they last met; each row is
// what the two builders did and what the merged file must hold.
TEST_F(TeamSyncTest, WorkStateThatBothSidesChangedIsUnitedOrSurfacedByName) {
  struct Case {
    const char* name;
    std::string path, base, mine, theirs;
    std::vector<std::string> merged_holds;  // empty: a conflict remains
  };
  const std::string t1 = "---\nstage: scope\n---\n# Fix the login form\n";
  const std::vector<Case> cases = {
      {"notes on one task",
       ".korvane/tasks/t1/actions.json",
       actions_with({note("d0", "first", "2026-01-01T00:00:00Z")}),
       actions_with({note("d0", "first", "2026-01-01T00:00:00Z"), note("d-mine", "mine", "2026-01-02T00:00:00Z")}),
       actions_with(
           {note("d0", "first resolved", "2026-01-03T00:00:00Z"), note("d-theirs", "theirs", "2026-01-02T00:00:00Z")}),
       {"\"d-mine\"", "\"d-theirs\"", "first resolved"}},
      {"both appended to the task",
       ".korvane/tasks/t1/task.md",
       t1,
       t1 + "\nmine\n",
       t1 + "\ntheirs\n",
       {"# Fix the login form\n\nmine\n\ntheirs"}},
      {"both topped up the ignore file",
       ".korvane/.gitignore",
       "sessions/\n",
       "sessions/\nmine/\n",
       "sessions/\ntheirs/\n",
       {"sessions/\nmine/\ntheirs/"}},
      {"both rewrote the task",
       ".korvane/tasks/t1/task.md",
       t1,
       "---\nstage: scope\n---\n# Mine\n",
       "---\nstage: scope\n---\n# Theirs\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.path, c.base);
    commit_all("base");
    git({"push", "-q", "origin", "main"});
    git(peer_, {"pull", "-q", "--ff-only", "origin", "main"});
    write(c.path, c.mine);
    commit_all("chore(korvane): task t1 update");
    peer_pushes({{c.path, c.theirs}}, "their update");

    run_pull_cycle(cycle(), "trigger_pull");
    const auto last = status().last_sync;
    ASSERT_TRUE(last.has_value());
    if (c.merged_holds.empty()) {
      const auto* conflict = std::get_if<outcome::Conflict>(&*last);
      ASSERT_NE(conflict, nullptr) << serialize_sync_status(status());
      EXPECT_EQ(conflict->conflict_kind, records::ConflictKind::workState);
      EXPECT_NE(conflict->message.find(c.path), std::string::npos) << conflict->message;
      EXPECT_EQ(read(c.path), c.mine);  // the merge was aborted, nothing picked

      // The other builder takes back their rewrite; "Re-check" then clears the conflict.
      peer_pushes({{c.path, c.base}}, "take back their rewrite");
      run_pull_cycle(cycle(), "trigger_pull");
      const auto rechecked = status().last_sync;
      ASSERT_TRUE(rechecked && std::holds_alternative<outcome::Synced>(*rechecked)) << serialize_sync_status(status());
      EXPECT_EQ(read(c.path), c.mine);
    } else {
      ASSERT_TRUE(std::holds_alternative<outcome::Synced>(*last)) << serialize_sync_status(status());
      const std::string merged = git(origin_, {"show", "main:" + c.path});
      for (const std::string& part : c.merged_holds) EXPECT_NE(merged.find(part), std::string::npos) << merged;
      EXPECT_EQ(merged.find("<<<<<<<"), std::string::npos);
    }
    git(peer_, {"pull", "-q", "--no-rebase", "origin", "main"});
  }
}

TEST_F(TeamSyncTest, UniteRulesKeepEveryVersionThatOnlyAdded) {
  EXPECT_EQ(unite_appended_texts("a\n", "a\nb\n", "a\nc\n"), "a\nb\nc\n");
  EXPECT_EQ(unite_appended_texts("a\n", "a\nb", "a\nc\n"), "a\nb\nc\n");
  EXPECT_EQ(unite_appended_texts("a\n", "a\nb\n", "a\nb\n"), "a\nb\n");
  EXPECT_EQ(unite_appended_texts("", "x\n", "y\n"), "x\ny\n");  // both added the file
  EXPECT_EQ(unite_appended_texts("a\n", "A\n", "a\nc\n"), std::nullopt);
  EXPECT_EQ(unite_actions_json("{", actions_with({})), std::nullopt);
  EXPECT_TRUE(is_checkout_own_path(".korvane/project-profile/status.json"));
  EXPECT_TRUE(is_checkout_own_path(".korvane/sessions/peer.json"));
  EXPECT_FALSE(is_checkout_own_path(".korvane/sessionsx"));
  EXPECT_FALSE(is_checkout_own_path(".korvane/project-profile/profile.md"));
}

// Each checkout's start-up job writes its own run status. An older version
// committed it; the ignore file now lists it, so it stops travelling and two
// different statuses never meet in a merge again.
TEST_F(TeamSyncTest, RunStatusesStayWithTheirCheckoutAndNeverWedgeTheTeam) {
  const std::string status_file = ".korvane/project-profile/status.json";
  write(status_file, "{\"status\":\"completed\"}\n");
  commit_all("older version shared its run status");
  git({"push", "-q", "origin", "main"});
  git(peer_, {"pull", "-q", "--ff-only", "origin", "main"});
  for (const fs::path& checkout : {repo_, peer_}) ASSERT_TRUE(config::scaffold_korvane_dir(checkout / ".korvane"));
  write(status_file, "{\"status\":\"failed\",\"error\":\"signin_unconfirmed:timeout\"}\n");
  worktree::testing::write_text(peer_ / status_file, "{\"status\":\"running\"}\n");

  auto mine = start(repo_);
  auto theirs = start(peer_);
  write(".korvane/tasks/t-mine/task.md", "# Mine\n");
  worktree::testing::write_text(peer_ / ".korvane/tasks/t-theirs/task.md", "# Theirs\n");
  for (int round = 0; round < 2; ++round) {
    sync_now(*mine);
    sync_now(*theirs);
  }
  for (auto* handle : {mine.get(), theirs.get()}) {
    const auto last = status_of(*handle).last_sync;
    EXPECT_FALSE(last && std::holds_alternative<outcome::Conflict>(*last)) << serialize_sync_status(status_of(*handle));
  }
  EXPECT_TRUE(origin_has(".korvane/tasks/t-mine/task.md"));
  EXPECT_TRUE(origin_has(".korvane/tasks/t-theirs/task.md"));
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/t-theirs/task.md"));
  EXPECT_TRUE(fs::exists(peer_ / ".korvane/tasks/t-mine/task.md"));
  EXPECT_FALSE(origin_has(status_file));
  EXPECT_EQ(read(status_file), "{\"status\":\"failed\",\"error\":\"signin_unconfirmed:timeout\"}\n");
  EXPECT_EQ(worktree::testing::read_text(peer_ / status_file), "{\"status\":\"running\"}\n");
  EXPECT_NE(git(origin_, {"show", "main:.korvane/.gitignore"}).find("project-profile/status.json"), std::string::npos);
}

TEST_F(TeamSyncTest, SyncNowPublishesAChangeThatNoToolQueued) {
  auto mine = start(repo_);
  write(".korvane/tasks/t1/actions.json", actions_with({note("d1", "a note", "2026-01-01T00:00:00Z")}));
  write(".korvane/memory/decisions.md", "# Past Decisions\n\n- ship it\n");
  sync_now(*mine);
  EXPECT_TRUE(origin_has(".korvane/tasks/t1/actions.json"));
  EXPECT_NE(git(origin_, {"show", "main:.korvane/memory/decisions.md"}).find("ship it"), std::string::npos);
  EXPECT_EQ(git({"status", "--porcelain", "--", ".korvane/tasks", ".korvane/memory"}), "");
}

}  // namespace
}  // namespace korvane::sync
