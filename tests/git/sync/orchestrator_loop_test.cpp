// The orchestrator's loop on real git, with two builders sharing one origin:
// each runs a loop of its own over its own checkout.
#include "git/sync/orchestrator_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/manual_clock.h"
#include "git/sync/orchestrator_start.h"
#include "sync_fixture.h"
#include "git/worktree/sync_lock.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;
using testing::RunningLoopsTest;
namespace outcome = records::outcome;

// Answered once the loop has handled every request sent before (and so its start-up too).
void drain(SyncOrchestratorHandle& handle) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> drained = done->get_future();
  ASSERT_TRUE(handle.sender().send(Drained{done}));
  ASSERT_EQ(drained.wait_for(60s), std::future_status::ready);
}

// A steady clock that moves only when the test moves it.
class HeldClock {
 public:
  std::function<std::chrono::steady_clock::time_point()> reading() const {
    return [ticks = ticks_] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ticks->load())); };
  }
  void advance(std::chrono::nanoseconds by) const { *ticks_ += by.count(); }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> ticks_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

class OrchestratorLoopTest : public RunningLoopsTest {
 protected:
  SyncOrchestratorConfig quick(bool auto_push = true) {
    SyncOrchestratorConfig config{
        .timing = {.remote_limit = 20s, .lock_wait = 5s, .local_limits = worktree::GitTimeLimits{}}};
    config.poll_interval = 300ms;
    config.artifact_commit_max_delay = 100ms;
    config.auto_push_enabled = std::make_shared<std::atomic<bool>>(auto_push);
    config.commit_retry_sleep = [](std::chrono::milliseconds) {};
    return config;
  }

  std::shared_ptr<SyncOrchestratorHandle> start(const fs::path& checkout, SyncOrchestratorConfig config,
                                                platform::AppHandlePtr app = nullptr) {
    auto handle = spawn_sync_orchestrator(checkout, std::string("main"), std::move(config), app, calls_in_flight());
    handles_.push_back(handle);
    return handle;
  }

  // Waits up to `limit` for `done`, checking every 50 ms.
  static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  static CommitArtifacts task_change(const std::string& id, const std::string& label = "create") {
    return CommitArtifacts{TaskScope{id}, label, {".korvane/tasks/" + id}};
  }

  CallsInFlight calls_in_flight() {
    return [count = calls_in_flight_] { return count->load(); };
  }
  std::shared_ptr<std::atomic<std::uint32_t>> calls_in_flight_ = std::make_shared<std::atomic<std::uint32_t>>(0);
};

TEST_F(OrchestratorLoopTest, ATaskOneBuilderCreatesReachesTheOther) {
  auto mine = start(repo_, quick());
  auto theirs = start(peer_, quick());
  write(".korvane/tasks/t-mine/task.md", "# Mine\n");
  worktree::testing::write_text(peer_ / ".korvane/tasks/t-theirs/task.md", "# Theirs\n");
  ASSERT_TRUE(mine->sender().send(task_change("t-mine")));
  ASSERT_TRUE(theirs->sender().send(task_change("t-theirs")));

  ASSERT_TRUE(eventually(
      [&] {
        return origin_has(".korvane/tasks/t-mine/task.md") && origin_has(".korvane/tasks/t-theirs/task.md") &&
               fs::exists(repo_ / ".korvane/tasks/t-theirs/task.md") &&
               fs::exists(peer_ / ".korvane/tasks/t-mine/task.md");
      },
      60s))
      << "mine: " << serialize_sync_status(status_of(*mine))
      << "\ntheirs: " << serialize_sync_status(status_of(*theirs));
  EXPECT_NE(git({"log", "--format=%s", "origin/main"}).find("chore(korvane): task t-mine create"), std::string::npos);
}

TEST_F(OrchestratorLoopTest, ConflictingEditsOfOneTaskLoseNothing) {
  auto mine = start(repo_, quick());
  write(".korvane/tasks/t1/state.json", "{\"by\": \"me\"}\n");
  ASSERT_TRUE(mine->sender().send(task_change("t1", "update")));
  ASSERT_TRUE(eventually([&] {
    return origin_has(".korvane/tasks/t1/state.json") &&
           git(origin_, {"show", "main:.korvane/tasks/t1/state.json"}) == "{\"by\": \"me\"}";
  }));

  // The other builder edited the same task before seeing mine.
  auto theirs = start(peer_, quick());
  worktree::testing::write_text(peer_ / ".korvane/tasks/t1/state.json", "{\"by\": \"them\"}\n");
  ASSERT_TRUE(theirs->sender().send(task_change("t1", "update")));
  // Their change is committed (by the flush, or by auto-heal when the start-up
  // pull met it), and the merge with mine stops on the task's state.
  ASSERT_TRUE(eventually([&] {
    return git(peer_, {"show", "main:.korvane/tasks/t1/state.json"}) == "{\"by\": \"them\"}";
  })) << serialize_sync_status(status_of(*theirs));
  ASSERT_TRUE(theirs->sender().send(PushRequest{"trigger_push"}));
  // Each periodic pull clears the recorded conflict at its recount and records it
  // again when its merge stops on the same file, so the status is read whole, at a
  // moment when both the push and the pull have told their end.
  records::SyncStatus after;
  ASSERT_TRUE(eventually([&] {
    after = status_of(*theirs);
    return after.last_push && std::holds_alternative<outcome::Diverged>(*after.last_push) && after.last_sync &&
           std::holds_alternative<outcome::Conflict>(*after.last_sync);
  })) << serialize_sync_status(status_of(*theirs));

  // Mine is on origin, theirs stays committed on their side, and nothing was forced.
  EXPECT_EQ(git(origin_, {"show", "main:.korvane/tasks/t1/state.json"}), "{\"by\": \"me\"}");
  EXPECT_EQ(git(peer_, {"show", "main:.korvane/tasks/t1/state.json"}), "{\"by\": \"them\"}");
  EXPECT_FALSE(fs::exists(peer_ / ".git" / "MERGE_HEAD")) << "no merge is left half done";
  EXPECT_TRUE(after.diverged);
  const auto* conflict = std::get_if<outcome::Conflict>(&*after.last_sync);
  ASSERT_NE(conflict, nullptr) << serialize_sync_status(after);
  EXPECT_EQ(conflict->conflict_kind, records::ConflictKind::workState);
  EXPECT_NE(conflict->message.find(".korvane/tasks/t1/state.json"), std::string::npos);
}

TEST_F(OrchestratorLoopTest, AProtectedBranchTakesSyncOfflineAsPushDenied) {
  protect_origin();
  auto shell = std::make_shared<platform::HeadlessShell>();
  auto mine = start(repo_, quick(), shell);
  write(".korvane/tasks/t-new/task.md", "# New\n");
  ASSERT_TRUE(mine->sender().send(task_change("t-new")));
  ASSERT_TRUE(eventually([&] {
    const records::WorkState mode = status_of(*mine).mode;
    const auto* offline = std::get_if<records::work_state::Offline>(&mode);
    return offline && offline->reason == records::OfflineReason::pushDenied;
  })) << serialize_sync_status(status_of(*mine));
  EXPECT_EQ(subject(repo_), "chore(korvane): task t-new create") << "the commit stays, unpublished";

  // The onboarding event came with the status events; later requests are skipped.
  ASSERT_TRUE(eventually([&] {
    shell->run_pending();
    for (const auto& emit : shell->emits()) {
      if (emit.event == kSyncOnboardingNeeded) return true;
    }
    return false;
  }));
  ASSERT_TRUE(mine->sender().send(PushRequest{"trigger_push"}));
  drain(*mine);
  ASSERT_TRUE(status_of(*mine).last_push);
  EXPECT_TRUE(std::holds_alternative<outcome::SoftFailure>(*status_of(*mine).last_push));
}

TEST_F(OrchestratorLoopTest, TheOfflineOverrideHoldsFromTheFirstStatusOn) {
  SyncOrchestratorConfig config = quick();
  config.offline_override = true;
  const HeldClock clock;
  config.clock = clock.reading();
  auto shell = std::make_shared<platform::HeadlessShell>();
  auto mine = start(repo_, std::move(config), shell);
  peer_pushes({{".korvane/tasks/p1/task.md", "# Peer\n"}}, "peer");
  drain(*mine);  // its start-up is done
  records::SyncStatus after = status_of(*mine);
  const auto* offline = std::get_if<records::work_state::Offline>(&after.mode);
  ASSERT_NE(offline, nullptr) << serialize_sync_status(after);
  EXPECT_EQ(offline->reason, records::OfflineReason::userOverride);
  // Polls would have pulled by now; none may. The loop looks at its timers after
  // each request: the second drain is answered once the first one's look is over.
  for (int poll = 0; poll < 2; ++poll) {
    clock.advance(300ms);
    drain(*mine);
  }
  drain(*mine);
  after = status_of(*mine);
  EXPECT_FALSE(after.last_check_at) << "no pull ran";
  EXPECT_FALSE(fs::exists(repo_ / ".korvane/tasks/p1"));
  shell->run_pending();
  for (const auto& emit : shell->emits()) EXPECT_NE(emit.event, kSyncOnboardingNeeded);

  // Switching the override off derives the mode again; the next poll pulls.
  // A look at the timers may come at any time (the loop also wakes on the system's
  // clock), so the clock moves on only once the loop is online.
  ASSERT_TRUE(mine->sender().send(SetOffline{false}));
  drain(*mine);
  clock.advance(300ms);
  drain(*mine);
  drain(*mine);
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/p1/task.md"));
}

TEST_F(OrchestratorLoopTest, ARemoteMissingAtOpenAndBackLosesNothing) {
  fs::rename(origin_, root_ / "away.git");
  auto mine = start(repo_, quick());
  ASSERT_TRUE(eventually([&] { return !status_of(*mine).readiness.checked_at.empty(); }));
  const records::WorkState mode = status_of(*mine).mode;
  ASSERT_TRUE(std::holds_alternative<records::work_state::Offline>(mode)) << serialize_sync_status(status_of(*mine));

  // Work goes on offline: the change is committed locally and waits.
  write(".korvane/tasks/t-away/task.md", "# Made while away\n");
  ASSERT_TRUE(mine->sender().send(task_change("t-away")));
  ASSERT_TRUE(eventually([&] { return subject(repo_) == "chore(korvane): task t-away create"; }));
  ASSERT_TRUE(mine->sender().send(PushRequest{"trigger_push"}));  // skipped while offline

  // The remote is back and the builder runs the checks again: online, and the waiting commit goes out.
  fs::rename(root_ / "away.git", origin_);
  ASSERT_TRUE(mine->sender().send(ProbeReadiness{}));
  ASSERT_TRUE(eventually([&] { return origin_has(".korvane/tasks/t-away/task.md"); }))
      << serialize_sync_status(status_of(*mine));
  EXPECT_TRUE(records::is_online(status_of(*mine).mode));
}

// A remote that refused pushes for a while and then takes them again: the
// builder's next Sync, or the next poll, finds it and publishes what waited,
// with no readiness probe asked for. The loop's clock moves only when the
// test moves it, so nothing but the step under test can bring it back.
TEST_F(OrchestratorLoopTest, APushRefusalThatEndsIsOverAtTheNextSyncOrPoll) {
  for (const bool by_poll : {false, true}) {
    SCOPED_TRACE(by_poll ? "the next poll" : "the next Sync");
    protect_origin();
    SyncOrchestratorConfig config = quick();
    const HeldClock clock;
    config.clock = clock.reading();
    auto mine = start(repo_, std::move(config));
    const std::string task = by_poll ? "t-poll" : "t-press";
    write(".korvane/tasks/" + task + "/task.md", "# Made while refused\n");
    sync_now(*mine);
    const records::WorkState refused = status_of(*mine).mode;
    const auto* offline = std::get_if<records::work_state::Offline>(&refused);
    ASSERT_TRUE(offline && offline->reason == records::OfflineReason::pushDenied)
        << serialize_sync_status(status_of(*mine));

    fs::remove(origin_ / "hooks" / "pre-receive");
    if (by_poll) {
      clock.advance(300ms);
      drain(*mine);
      drain(*mine);
    } else {
      sync_now(*mine);
    }
    EXPECT_TRUE(records::is_online(status_of(*mine).mode)) << serialize_sync_status(status_of(*mine));
    EXPECT_TRUE(origin_has(".korvane/tasks/" + task + "/task.md")) << serialize_sync_status(status_of(*mine));
    ASSERT_TRUE(mine->sender().send(Shutdown{}));
    ASSERT_TRUE(mine->wait_ended(60s));
  }
}

// A project opened while its remote had another name is paused; once the
// remote is `origin` again the next Sync pulls and publishes.
TEST_F(OrchestratorLoopTest, ARemoteRenamedAwayAtOpenAndBackSyncsAtTheNextSync) {
  git({"remote", "rename", "origin", "upstream"});
  SyncOrchestratorConfig config = quick();
  const HeldClock clock;
  config.clock = clock.reading();
  auto mine = start(repo_, std::move(config));
  drain(*mine);
  ASSERT_FALSE(records::is_online(status_of(*mine).mode)) << serialize_sync_status(status_of(*mine));
  peer_pushes({{".korvane/tasks/p1/task.md", "# Peer\n"}}, "peer");
  write(".korvane/tasks/t-mine/task.md", "# Mine\n");
  sync_now(*mine);
  EXPECT_FALSE(origin_has(".korvane/tasks/t-mine/task.md"));

  git({"remote", "rename", "upstream", "origin"});
  sync_now(*mine);
  EXPECT_TRUE(records::is_online(status_of(*mine).mode)) << serialize_sync_status(status_of(*mine));
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/p1/task.md"));
  EXPECT_TRUE(origin_has(".korvane/tasks/t-mine/task.md")) << serialize_sync_status(status_of(*mine));
}

TEST_F(OrchestratorLoopTest, ARemoteThatHangsEndsBoundedAndTheLoopGoesOn) {
  support::ManualClock limit_clock;
  SyncOrchestratorConfig config = quick(false);
  config.poll_interval = 1h;
  config.timing.remote_limit = 700ms;
  config.timing.limit_clock = limit_clock.reader();
  auto mine = start(repo_, std::move(config));
  // The start's own look at origin is over before origin stalls.
  drain(*mine);
  stall_origin();
  ASSERT_TRUE(mine->sender().send(PullRequest{"trigger_pull"}));
  write(".korvane/tasks/t-after/task.md", "# After\n");
  ASSERT_TRUE(mine->sender().send(task_change("t-after")));
  const auto failed = [&] {
    const auto last = status_of(*mine).last_sync;
    return last && std::holds_alternative<outcome::SoftFailure>(*last);
  };
  ASSERT_TRUE(stalled_ssh_started());
  EXPECT_FALSE(failed()) << "the pull ended before its limit passed";
  // Moved on until the pull fails: its limit may have begun only after git had started ssh.
  ASSERT_TRUE(limit_clock.advance_until(failed, 700ms, 30s)) << serialize_sync_status(status_of(*mine));
  EXPECT_NE(std::get<outcome::SoftFailure>(*status_of(*mine).last_sync).message.find("timed out"), std::string::npos);
  EXPECT_EQ(stalled_ssh_ended(), std::vector<bool>{true});
  // The loop took the next request, and nobody holds the sync lock any more.
  ASSERT_TRUE(eventually([&] { return subject(repo_) == "chore(korvane): task t-after create"; }, 30s));
  EXPECT_TRUE(worktree::acquire_sync_lock(repo_, {.wait_limit = 1s}).has_value());
}

TEST_F(OrchestratorLoopTest, ShutdownFlushesAndAClosedChannelDoesNot) {
  SyncOrchestratorConfig config = quick(false);
  config.artifact_commit_max_delay = 1h;
  write(".korvane/tasks/t-a/task.md", "# A\n");
  auto first = spawn_sync_orchestrator(repo_, std::string("main"), config, nullptr, calls_in_flight());
  ASSERT_TRUE(first->sender().send(task_change("t-a")));
  ASSERT_TRUE(first->sender().send(Shutdown{}));
  ASSERT_TRUE(first->wait_ended(60s));
  EXPECT_EQ(subject(repo_), "chore(korvane): task t-a create");
  EXPECT_FALSE(first->sender().send(PullRequest{"late"})) << "an ended loop refuses requests";

  write(".korvane/tasks/t-b/task.md", "# B\n");
  auto second = spawn_sync_orchestrator(repo_, std::string("main"), config, nullptr, calls_in_flight());
  ASSERT_TRUE(second->sender().send(task_change("t-b")));
  const std::shared_future<void> ended = second->ended();
  second.reset();  // the last sender goes away without Shutdown
  ASSERT_EQ(ended.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(subject(repo_), "chore(korvane): task t-a create") << "queued changes are dropped unflushed";
}

TEST_F(OrchestratorLoopTest, AnApplicationThatGoesAwayEndsItsLoop) {
  auto state = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  ensure_sync_orchestrator(*state, repo_, shell, std::string("main"),
                           [](SyncOrchestratorConfig& config) { config.poll_interval = 1h; });
  std::shared_future<void> ended = (*state->sync_orchestrator.lock())->ended();
  ASSERT_TRUE(eventually([&] { return !status_of(**state->sync_orchestrator.lock()).readiness.checked_at.empty(); }));
  // The loop holds neither the shell nor the state while it waits, so dropping
  // them drops the last handle, and the loop ends. (Events still queued for the
  // main thread hold the shell; a real event loop would have delivered them.)
  shell->run_pending();
  shell.reset();
  state.reset();
  EXPECT_EQ(ended.wait_for(30s), std::future_status::ready);
}

// The messages of the sync toasts the loop emitted so far.
std::vector<std::string> sync_toasts(platform::HeadlessShell& shell) {
  shell.run_pending();
  std::vector<std::string> messages;
  for (const auto& emit : shell.emits()) {
    if (emit.event == "korvane:sync-toast")
      messages.push_back(nlohmann::json::parse(emit.payload_json).at("message").get<std::string>());
  }
  return messages;
}

TEST_F(OrchestratorLoopTest, ACommitMadeOutsideKorvaneIsCountedAgainstOriginWithoutWaitingForThePoll) {
  SyncOrchestratorConfig config = quick(false);
  config.poll_interval = 1h;
  auto mine = start(repo_, std::move(config));
  drain(*mine);
  peer_pushes({{"src/theirs.txt", "theirs\n"}}, "their source change");
  // The builder commits in their own terminal: no request reaches the loop, only the ref moves.
  write("src/mine.txt", "mine\n");
  commit_all("my source change");
  ASSERT_TRUE(eventually([&] {
    const records::SyncStatus now = status_of(*mine);
    return now.commits_ahead == 1 && now.commits_behind == 1;
  })) << serialize_sync_status(status_of(*mine));
}

// A branch that diverged while korvane was closed shows so from the start, not
// at the first poll, whether or not the sync pulls on its own (the default does
// not): the start fetches, and only a pull merges. No status it sends before
// that comparison tells a state the branch is not in: none says "only ahead"
// or "in sync" while a sync is not under way.
TEST_F(OrchestratorLoopTest, ABranchDivergedBeforeTheStartShowsSoAtOnce) {
  struct Case {
    const char* name;
    bool auto_push;
    bool fetched_before;
  };
  int round = 0;
  for (const Case& c : {Case{"automatic pulls, origin moved since the last fetch", true, false},
                        Case{"no automatic pulls, the last fetch saw origin move", false, true},
                        Case{"no automatic pulls, origin moved since the last fetch", false, false}}) {
    SCOPED_TRACE(c.name);
    ++round;
    git({"reset", "-q", "--hard", "origin/main"});
    peer_pushes({{"src/theirs-" + std::to_string(round) + ".txt", "theirs\n"}}, "their source change");
    if (c.fetched_before) git({"fetch", "-q", "origin"});
    write("src/mine.txt", std::string("mine ") + c.name + "\n");
    commit_all("my source change");
    const std::string mine_tip = git({"rev-parse", "main"});
    SyncOrchestratorConfig config = quick(c.auto_push);
    config.poll_interval = 1h;
    auto shell = std::make_shared<platform::HeadlessShell>();
    auto mine = start(repo_, std::move(config), shell);
    drain(*mine);
    const records::SyncStatus now = status_of(*mine);
    EXPECT_EQ(now.commits_ahead, 1u) << serialize_sync_status(now);
    EXPECT_EQ(now.commits_behind, 1u);
    EXPECT_TRUE(now.diverged);
    EXPECT_FALSE(now.syncing);
    EXPECT_EQ(git({"rev-parse", "main"}), mine_tip) << "nothing was merged";
    shell->run_pending();
    for (const auto& emit : shell->emits()) {
      if (emit.event != kSyncStatusChanged) continue;
      const nlohmann::json sent = nlohmann::json::parse(emit.payload_json);
      const bool counted_wrong = !sent.at("diverged").get<bool>() && sent.at("commitsBehind").get<std::uint32_t>() == 0;
      EXPECT_FALSE(counted_wrong && !sent.at("syncing").get<bool>()) << emit.payload_json;
    }
    // The next case starts a loop of its own on this checkout.
    ASSERT_TRUE(mine->sender().send(Shutdown{}));
    ASSERT_TRUE(mine->wait_ended(120s));
  }
}

TEST_F(OrchestratorLoopTest, APullOrSyncAskedForOnADivergedBranchSaysWhyAndPushesNothing) {
  SyncOrchestratorConfig config = quick(false);
  config.poll_interval = 1h;
  auto shell = std::make_shared<platform::HeadlessShell>();
  auto mine = start(repo_, std::move(config), shell);
  peer_pushes({{"src/theirs.txt", "theirs\n"}}, "their source change");
  write("src/mine.txt", "mine\n");
  commit_all("my source change");
  const std::string origin_before = git(origin_, {"rev-parse", "main"});
  drain(*mine);

  ASSERT_TRUE(mine->sender().send(PullRequest{"trigger_pull"}));
  drain(*mine);
  ASSERT_EQ(sync_toasts(*shell).size(), 1u);
  EXPECT_EQ(sync_toasts(*shell).back(),
            "Nothing was pulled: `main` has diverged from origin (1 commit ahead, 1 commit behind), and korvane pulls "
            "only when it can fast-forward. Start a fix task from the sync menu to reconcile the two histories.");

  ASSERT_TRUE(mine->sender().send(PullRequest{"trigger_sync"}));
  ASSERT_TRUE(mine->sender().send(PushRequest{"trigger_sync"}));
  drain(*mine);
  ASSERT_EQ(sync_toasts(*shell).size(), 2u);
  EXPECT_TRUE(sync_toasts(*shell).back().starts_with("Sync stopped before pushing: `main` has diverged from origin"))
      << sync_toasts(*shell).back();
  EXPECT_FALSE(status_of(*mine).last_push) << "no push was tried";
  EXPECT_EQ(git(origin_, {"rev-parse", "main"}), origin_before);
  EXPECT_EQ(git({"rev-list", "--count", "main..origin/main"}), "1") << "nothing was merged";

  // A push asked for on its own still runs, and ends as diverged.
  ASSERT_TRUE(mine->sender().send(PushRequest{"trigger_push"}));
  drain(*mine);
  const auto last_push = status_of(*mine).last_push;
  ASSERT_TRUE(last_push);
  EXPECT_TRUE(std::holds_alternative<outcome::Diverged>(*last_push)) << serialize_sync_status(status_of(*mine));
}

// The opening asks for the sweep; the loop lists the stray changes itself and commits them and
// the commit requests sent behind it, none lost and nothing after them skipped.
TEST_F(OrchestratorLoopTest, AnOpenSweepAndTheCommitsBehindItAreAllCommitted) {
  SyncOrchestratorConfig config = quick(false);
  const HeldClock clock;
  config.clock = clock.reading();
  auto mine = start(repo_, std::move(config));
  write(".korvane/tasks/t-stray/task.md", "# Left by a crash\n");
  for (const char* id : {"t-1", "t-2", "t-3"}) write(std::string(".korvane/tasks/") + id + "/task.md", "# New\n");
  ASSERT_TRUE(mine->sender().send(SweepOpenChanges{}));
  for (const char* id : {"t-1", "t-2", "t-3"}) ASSERT_TRUE(mine->sender().send(task_change(id)));
  drain(*mine);
  EXPECT_EQ(status_of(*mine).queued_artifact_commits, 4u);
  clock.advance(100ms);  // the commit wait
  drain(*mine);
  drain(*mine);
  EXPECT_EQ(status_of(*mine).queued_artifact_commits, 0u);
  for (const char* id : {"t-stray", "t-1", "t-2", "t-3"})
    EXPECT_EQ(git({"ls-files", std::string(".korvane/tasks/") + id}), std::string(".korvane/tasks/") + id + "/task.md");
}

TEST_F(OrchestratorLoopTest, ALocalOnlyProjectDropsArtifactCommits) {
  write(".gitignore", ".korvane/\n");
  git({"rm", "-r", "-q", "--cached", ".korvane"});
  commit_all("local only");
  SyncOrchestratorConfig config = quick(false);
  const HeldClock clock;
  config.clock = clock.reading();
  auto mine = start(repo_, std::move(config));
  write(".korvane/tasks/t-x/task.md", "# X\n");
  ASSERT_TRUE(mine->sender().send(task_change("t-x")));
  ASSERT_TRUE(mine->sender().send(SweepOpenChanges{}));
  drain(*mine);          // queued
  clock.advance(100ms);  // the commit wait
  drain(*mine);
  drain(*mine);
  EXPECT_EQ(status_of(*mine).queued_artifact_commits, 0u);
  EXPECT_EQ(subject(repo_), "local only");
}

}  // namespace
}  // namespace korvane::sync
