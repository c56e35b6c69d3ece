// The pull cycle against a real origin that another builder pushes to.
#include "git/sync/pull_cycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "support/manual_clock.h"
#include "sync_fixture.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

using testing::TwoBuildersTest;
namespace outcome = records::outcome;

class PullCycleTest : public TwoBuildersTest {};

TEST_F(PullCycleTest, BehindOnTheBaseBranchFastForwardsTheCheckout) {
  peer_pushes({{".korvane/tasks/p1/task.md", "# Peer task\n"}}, "peer one");
  peer_pushes({{".korvane/tasks/p2/task.md", "# Second\n"}}, "peer two");
  peer_pushes({{"src/peer.txt", "x\n"}}, "peer three");
  run_pull_cycle(cycle(), "trigger_pull");

  const records::SyncStatus after = status();
  ASSERT_TRUE(after.last_sync);
  const auto* synced = std::get_if<outcome::Synced>(&*after.last_sync);
  ASSERT_NE(synced, nullptr);
  EXPECT_EQ(synced->merged_commits, 3u);
  EXPECT_EQ(after.commits_behind, 0u);
  EXPECT_EQ(after.commits_ahead, 0u);
  EXPECT_FALSE(after.syncing);
  EXPECT_TRUE(after.last_check_at);
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/p2/task.md"));
  EXPECT_EQ(logged_kinds(), std::vector<std::string>{"synced"});
}

// A squash of a task branch that carried an older project folder deletes what
// the team added since; the team's own deletion of a task stays a deletion.
TEST_F(PullCycleTest, ProjectFilesAMergedPullRequestTookAwayArePutBackAndSaidSo) {
  write(".korvane/tasks/t5/task.md", "# Shared task\n");
  commit_all("chore(korvane): task t5 create");
  git({"push", "-q", "origin", "main"});
  git(peer_, {"pull", "-q", "--ff-only", "origin", "main"});
  git(peer_, {"rm", "-r", "-q", "--", ".korvane/tasks/t1"});
  git(peer_, {"commit", "-q", "-m", "chore(korvane): task t1 delete"});
  git(peer_, {"rm", "-q", "--", ".korvane/tasks/t5/task.md"});
  peer_pushes({{"src/login.txt", "fixed\n"}}, "Fix the login form (#7)");
  const std::string merged = rev("refs/remotes/origin/main");

  run_pull_cycle(cycle(), "trigger_pull");
  EXPECT_EQ(read(".korvane/tasks/t5/task.md"), "# Shared task\n");
  EXPECT_FALSE(fs::exists(repo_ / ".korvane/tasks/t1/task.md"));
  EXPECT_EQ(read("src/login.txt"), "fixed\n");
  EXPECT_EQ(rev("HEAD^"), rev("refs/remotes/origin/main"));
  EXPECT_NE(rev("HEAD"), merged);
  EXPECT_EQ(git({"show", "HEAD:.korvane/tasks/t5/task.md"}), "# Shared task");
  EXPECT_EQ(git({"status", "--porcelain", "--", "src", ".korvane/tasks"}), "");
  const auto log = sync_log();
  ASSERT_EQ(logged_kinds(), (std::vector<std::string>{"committed", "synced"}));
  EXPECT_EQ(std::get<outcome::Committed>(log[0]).message,
            "chore(korvane): put back 1 project files a merged pull request took away from main: "
            ".korvane/tasks/t5/task.md");
}

TEST_F(PullCycleTest, OnAnotherBranchOnlyTheBaseRefMoves) {
  git({"checkout", "-q", "-b", "feature/x"});
  peer_pushes({{".korvane/tasks/p1/task.md", "# Peer task\n"}}, "peer one");
  peer_pushes({{".korvane/tasks/p2/task.md", "# Second\n"}}, "peer two");
  run_pull_cycle(cycle(), "trigger_pull");

  EXPECT_EQ(rev("refs/heads/main"), rev("refs/remotes/origin/main"));
  EXPECT_FALSE(fs::exists(repo_ / ".korvane/tasks/p1")) << "the checkout of feature/x is left alone";
  const auto last = status().last_sync;
  ASSERT_TRUE(last && std::holds_alternative<outcome::Synced>(*last));
  EXPECT_EQ(std::get<outcome::Synced>(*last).merged_commits, 2u);
}

TEST_F(PullCycleTest, QuietBranchesRecordNothing) {
  // Up to date: recorded, but nothing else.
  run_pull_cycle(cycle(), "scheduled poll");
  EXPECT_EQ(logged_kinds(), std::vector<std::string>{"alreadyUpToDate"});

  // Ahead only: the push cycle publishes these; a stale conflict is cleared by the recount.
  {
    auto held = status_->lock();
    held->last_sync = outcome::Conflict{"old", "2026-01-01T00:00:00Z", records::ConflictKind::source};
  }
  write("src/local.txt", "mine\n");
  commit_all("local one");
  write("src/local.txt", "mine again\n");
  commit_all("local two");
  run_pull_cycle(cycle(), "trigger_pull");
  const records::SyncStatus after = status();
  EXPECT_EQ(after.commits_ahead, 2u);
  EXPECT_FALSE(after.last_sync) << "the stale conflict is emptied and no outcome follows";
  EXPECT_EQ(logged_kinds(), std::vector<std::string>{"alreadyUpToDate"});
}

TEST_F(PullCycleTest, DivergedBySourceCommitsIsLeftToThePush) {
  peer_pushes({{"src/peer.txt", "x\n"}}, "peer");
  write("src/app.txt", "changed here\n");
  commit_all("local source change");
  run_pull_cycle(cycle(), "trigger_pull");
  const records::SyncStatus after = status();
  EXPECT_EQ(after.commits_ahead, 1u);
  EXPECT_EQ(after.commits_behind, 1u);
  // The last word is the divergence, not an older success; told once however often it is found again.
  ASSERT_TRUE(after.last_sync);
  const auto* diverged = std::get_if<outcome::Diverged>(&*after.last_sync);
  ASSERT_NE(diverged, nullptr) << serialize_sync_status(after);
  EXPECT_EQ(diverged->ahead, 1u);
  EXPECT_EQ(diverged->behind, 1u);
  EXPECT_FALSE(diverged->origin_rewritten.has_value());
  EXPECT_TRUE(after.diverged);
  run_pull_cycle(cycle(), "scheduled poll");
  EXPECT_EQ(status().last_sync, after.last_sync);
  EXPECT_EQ(logged_kinds(), std::vector<std::string>{"diverged"});
  EXPECT_EQ(rev("HEAD~1"), rev("refs/remotes/origin/main~1")) << "nothing was merged";
}

TEST_F(PullCycleTest, AFetchThatFailsIsASoftFailureAndNothingIsLost) {
  write("src/local.txt", "unpushed\n");
  commit_all("local");
  const std::string tip = rev("HEAD");
  fs::rename(origin_, root_ / "origin-gone.git");
  run_pull_cycle(cycle(), "trigger_pull");

  const records::SyncStatus after = status();
  ASSERT_TRUE(after.last_sync);
  const auto* failure = std::get_if<outcome::SoftFailure>(&*after.last_sync);
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->message.starts_with("fetch failed: ")) << failure->message;
  EXPECT_FALSE(after.syncing);
  EXPECT_TRUE(records::is_online(after.mode)) << "a missing path is no refusal and no missing credential";
  EXPECT_EQ(rev("HEAD"), tip);
}

TEST_F(PullCycleTest, AStalledRemoteEndsWithinTheLimitAndItsSshIsKilled) {
  stall_origin();
  support::ManualClock limit_clock;
  SyncCycle bounded = cycle();
  bounded.timing.remote_limit = std::chrono::milliseconds(700);
  bounded.timing.limit_clock = limit_clock.reader();
  auto pulling = std::async(std::launch::async, [&] { run_pull_cycle(bounded, "trigger_pull"); });
  ASSERT_TRUE(stalled_ssh_started());
  EXPECT_EQ(pulling.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the pull ended before its limit passed";
  // Moved on until the pull ends (its limit may have begun only after git had started ssh),
  // well short of the stalled ssh's own end (60 s): the limit, not the stall, ended it.
  ASSERT_TRUE(
      limit_clock.advance_until([&] { return pulling.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                std::chrono::milliseconds(700), std::chrono::seconds(30)));
  const auto last = status().last_sync;
  ASSERT_TRUE(last && std::holds_alternative<outcome::SoftFailure>(*last));
  EXPECT_NE(std::get<outcome::SoftFailure>(*last).message.find("timed out"), std::string::npos);
  EXPECT_EQ(stalled_ssh_ended(), std::vector<bool>{true});
}

TEST_F(PullCycleTest, ABaseBranchThatIsEmptyOrAnOptionRunsNothing) {
  for (const char* base : {"", "--upload-pack=touch hacked"}) {
    SyncCycle odd = cycle();
    odd.base = base;
    worktree::testing::GitCallRecorder recorder;
    run_pull_cycle(odd, "trigger_pull");
    EXPECT_TRUE(recorder.calls().empty()) << base;
  }
  EXPECT_FALSE(status().syncing);
  EXPECT_FALSE(fs::exists(repo_ / "hacked"));
}

TEST_F(PullCycleTest, CredentialsInTheRemoteAddressNeverReachTheOutcome) {
  // git hides the password in its own messages, but not in what the remote side
  // says: a forge that refuses quotes the address it was asked for, as this ssh does.
  const fs::path refusing_ssh = root_ / "refusing-ssh";
  worktree::testing::write_text(
      refusing_ssh,
      "#!/bin/sh\necho 'ERROR: no access to ssh://someone:s3cret@forge.example/repo.git' >&2\nexit 128\n");
  fs::permissions(refusing_ssh, fs::perms::owner_all);
  struct Case {
    std::string origin;
    std::string ssh_command;
  };
  const std::vector<Case> cases = {
      {"http://someone:s3cret@127.0.0.1:9/repo.git", ""},
      {"ssh://someone:s3cret@forge.example/repo.git", refusing_ssh.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    git({"remote", "set-url", "origin", c.origin});
    if (!c.ssh_command.empty()) git({"config", "core.sshCommand", c.ssh_command});
    run_pull_cycle(cycle(), "trigger_pull");
    const auto last = status().last_sync;
    ASSERT_TRUE(last && std::holds_alternative<outcome::SoftFailure>(*last));
    const std::string& message = std::get<outcome::SoftFailure>(*last).message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    EXPECT_NE(message.find("fetch failed: "), std::string::npos) << message;
    for (const auto& entry : sync_log()) {
      EXPECT_EQ(std::get<outcome::SoftFailure>(entry).message.find("s3cret"), std::string::npos);
    }
  }
}

// After the remote comes back, a builder who is only ahead no longer reads
// the old fetch failure as the last word.
TEST_F(PullCycleTest, AFetchFailureIsOverOnceTheRemoteAnswersAgain) {
  git({"remote", "set-url", "origin", (root_ / "gone.git").string()});
  run_pull_cycle(cycle(), "scheduled poll");
  auto last = status().last_sync;
  ASSERT_TRUE(last && std::holds_alternative<outcome::SoftFailure>(*last));
  git({"remote", "set-url", "origin", origin_.string()});
  write("src/local.txt", "mine\n");
  commit_all("local one");
  run_pull_cycle(cycle(), "scheduled poll");
  last = status().last_sync;
  ASSERT_TRUE(last.has_value());
  EXPECT_FALSE(std::holds_alternative<outcome::SoftFailure>(*last)) << serialize_sync_status(status());
  EXPECT_EQ(status().commits_ahead, 1u);
}

// A commit whose tree has an entry git refuses to write (`..`) is said as such
// to a builder with nothing of their own to reconcile, not as a conflict.
TEST_F(PullCycleTest, ARemoteCommitGitCannotCheckOutIsSaidAsSuch) {
  const std::string blob = git(peer_, {"hash-object", "-w", "--stdin"}, {}, std::string("x\n"));
  const std::string inner = git(peer_, {"mktree"}, {}, "100644 blob " + blob + "\tevil\n");
  const std::string head_tree = git(peer_, {"rev-parse", "HEAD^{tree}"});
  const std::string listing = git(peer_, {"ls-tree", head_tree});
  const std::string tree = git(peer_, {"mktree"}, {}, listing + "\n040000 tree " + inner + "\t..\n");
  const std::string commit = git(peer_, {"commit-tree", tree, "-p", "HEAD", "-m", "a dot-dot entry"});
  git(peer_, {"push", "-q", "origin", commit + ":refs/heads/main"});

  run_pull_cycle(cycle(), "trigger_pull");
  const auto last = status().last_sync;
  ASSERT_TRUE(last.has_value());
  EXPECT_FALSE(std::holds_alternative<outcome::Conflict>(*last)) << serialize_sync_status(status());
  const auto* failure = std::get_if<outcome::SoftFailure>(&*last);
  ASSERT_NE(failure, nullptr) << serialize_sync_status(status());
  EXPECT_NE(failure->message.find("cannot check out"), std::string::npos) << failure->message;
  EXPECT_FALSE(fs::exists(root_ / "evil"));
}

}  // namespace
}  // namespace korvane::sync
