// AppState: creation values and the accessors of the open project, the
// start-up path, the file watcher, the MCP server and submitted review plans.
#include "store/state/state.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/session_cap/session_cap.h"
#include "store/app_services/services.h"
#include "store/state/poison_lock.h"
#include "store/state/sync_commit_scope.h"

namespace korvane::state {
namespace {

using korvane::testing::poison_lock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Exercises AppState through fresh instances, so poisoning a lock or storing a handle in one test
// cannot reach another. Stored objects are observed from outside: a watcher writes its stop and
// destruction into a log owned by the test, and an MCP handle's fate is seen at the receiving end
// of its shutdown channel. Lock failures are provoked with poison_lock and compared with a message
// made of a per-member prefix and this shared text. The last tests cover the session cap, first as
// plain text parsing and then through the process environment, and the labels of commit scopes.
constexpr std::string_view kPoisoned = "poisoned lock: another task failed inside";

// A watcher that writes what happens to it into a shared log.
class RecordingWatcher : public watcher::FileWatcher {
 public:
  // The log is held by reference, so the vector must outlive the watcher: the destructor still
  // appends to it.
  RecordingWatcher(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  ~RecordingWatcher() override { log_.push_back(name_ + " destroyed"); }
  void stop() override { log_.push_back(name_ + " stopped"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// Builds a handle whose shutdown sender is owned by the handle alone, while the matching receiver
// goes to the caller. Destroying the handle therefore destroys the sender, which the test can see
// as a closed channel.
mcp::McpServerHandle handle(std::string token, std::uint16_t port, oneshot::Receiver<std::monostate>& shutdown_seen) {
  auto [signal, seen] = oneshot::channel<std::monostate>();
  shutdown_seen = std::move(seen);
  return mcp::McpServerHandle{std::move(token), port, std::move(signal)};
}

TEST(AppState, CreationValues) {
  auto state = AppState::create();
  // Two layers are checked here: value() needs the read itself to succeed, and has_value() then
  // says that no path is stored. A failed lock would be an error, not an empty path.
  EXPECT_FALSE(state->read_initial_path().value().has_value());
  // The star reaches through the lock guard to the stored pointer, so this tests for an empty
  // slot, not for a failed lock. The guard is a temporary and releases the lock at the end of the
  // statement.
  EXPECT_FALSE(*state->watcher.lock());
  EXPECT_TRUE(state->pty_manager.lock()->sessions().empty());
  EXPECT_FALSE(*state->telemetry.lock());
  EXPECT_EQ(state->preferences.lock()->mode, "standard");
  EXPECT_TRUE(state->preferences.lock()->session_recording);
  EXPECT_FALSE(*state->presence.lock());
  EXPECT_FALSE(*state->sync_orchestrator.lock());
  ASSERT_NE(state->orchestrator_lock, nullptr);
  EXPECT_FALSE(state->orchestrator_lock->is_poisoned());
  EXPECT_TRUE(state->active_review_runs.lock()->empty());
  EXPECT_TRUE(state->grooming_queue.lock()->queued_ids.empty());
  EXPECT_EQ(state->grooming_queue.lock()->running_count, 0u);
  EXPECT_TRUE(state->context_readings.lock()->empty());
  EXPECT_TRUE(state->context_sessions.lock()->empty());
  EXPECT_TRUE(state->context_sessions_by_cwd.lock()->empty());
  EXPECT_FALSE(*state->context_watcher.lock());
  EXPECT_EQ(state->mcp_port().error(), kMcpServerNotStarted);
}

// The services are the ones handed in at creation, for the state's whole life;
// what the state keeps for the folders above is its own, never another state's.
TEST(AppState, HoldsItsServicesAndItsKeptValuesAsItsOwn) {
  app_services::Services services;
  // Changed before create, so finding 123ms in the state shows that the argument was used and not
  // a separately built set of services.
  services.session_timings.agent_stop_grace = 123ms;
  auto state = AppState::create(services);
  EXPECT_EQ(state->services()->session_timings.agent_stop_grace, 123ms);
  EXPECT_EQ(state->services()->installed, services.installed) << "the installed paths are the run's";
  EXPECT_EQ(state->services(), state->services()) << "one value, not a copy per call";

  struct Gate {
    int starts = 0;
  };
  // The kept value is looked up by its type and starts from Gate's own initialiser on first use.
  // Two separate get calls raise the same object from 0 to 1 to 2; a new Gate per call would leave
  // the later read at 0.
  ++state->kept.get<Gate>().starts;
  ++state->kept.get<Gate>().starts;
  EXPECT_EQ(state->kept.get<Gate>().starts, 2);
  auto other = AppState::create();
  EXPECT_EQ(other->kept.get<Gate>().starts, 0) << "a second state starts with nothing held by the first";
  EXPECT_NE(other->services(), state->services());
}

TEST(AppState, WithoutOpenProjectEveryPathAccessorFails) {
  auto state = AppState::create();
  // Wrapping the calls as functions of one signature lets a single loop hold all three to the same
  // error.
  const std::vector<std::function<Result<fs::path>()>> accessors = {
      [&] { return state->current_repo_path(); },
      [&] { return state->korvane_dir(); },
      [&] { return state->tasks_dir(); },
  };
  for (const auto& accessor : accessors) {
    auto got = accessor();
    ASSERT_FALSE(got.has_value());
    // The message is spelled out here instead of using kNoRepositoryPath, so a change to the
    // constant's wording fails this test.
    EXPECT_EQ(got.error(), "No repository path set. Open a repository first.");
  }
}

TEST(AppState, ProjectPathsAreJoinedWithoutTouchingTheDisk) {
  auto state = AppState::create();
  // Nothing exists at this path, so success proves that setting a project does not require the
  // folder to be there. The parent is checked again below to show that no accessor created it.
  const fs::path root = "/nonexistent/korvane-state-test/repo";
  ASSERT_TRUE(state->set_repo_path(root).has_value());
  EXPECT_EQ(state->current_repo_path().value(), root);
  EXPECT_EQ(state->korvane_dir().value(), root / ".korvane");
  EXPECT_EQ(state->tasks_dir().value(), root / ".korvane" / "tasks");
  EXPECT_FALSE(fs::exists(root.parent_path()));

  // A second set replaces the first without a clear in between, and the derived folders follow the
  // new root at once, with nothing left over from the old one.
  ASSERT_TRUE(state->set_repo_path("/elsewhere").has_value());
  EXPECT_EQ(state->tasks_dir().value(), fs::path("/elsewhere/.korvane/tasks"));

  ASSERT_TRUE(state->clear_repo_path().has_value());
  EXPECT_EQ(state->tasks_dir().error(), kNoRepositoryPath);
}

TEST(AppState, InitialPathIsStoredAndRead) {
  auto state = AppState::create();
  ASSERT_TRUE(state->set_initial_path(fs::path("/work/project")).has_value());
  EXPECT_EQ(state->read_initial_path().value(), fs::path("/work/project"));
  // An empty optional is a valid value to store: it succeeds and removes the earlier path.
  ASSERT_TRUE(state->set_initial_path(std::nullopt).has_value());
  EXPECT_FALSE(state->read_initial_path().value().has_value());
}

TEST(AppState, WatcherIsStoppedBeforeItIsReplacedOrTakenOut) {
  auto state = AppState::create();
  std::vector<std::string> log;
  ASSERT_TRUE(state->stop_watcher().has_value());  // none stored: nothing to do
  EXPECT_TRUE(log.empty());

  // With an empty slot there is nothing to stop, so this call adds no log entry. Both entries
  // checked below come from the second call, which pushes the first watcher out.
  ASSERT_TRUE(state->set_watcher(std::make_unique<RecordingWatcher>("first", log)).has_value());
  ASSERT_TRUE(state->set_watcher(std::make_unique<RecordingWatcher>("second", log)).has_value());
  // The order of the entries matters: stop must run while the watcher is still alive. The absence
  // of "second" shows that the new watcher was stored untouched.
  EXPECT_EQ(log, (std::vector<std::string>{"first stopped", "first destroyed"}));

  // Taking the watcher out here also keeps the log usable: log is declared after state and is
  // destroyed before it, so a watcher still stored at the end would append to a dead vector.
  ASSERT_TRUE(state->stop_watcher().has_value());
  EXPECT_EQ(log, (std::vector<std::string>{"first stopped", "first destroyed", "second stopped", "second destroyed"}));
  EXPECT_FALSE(*state->watcher.lock());
}

TEST(AppState, McpHandleGivesPortAndTokenAndAReplacedHandleSignalsShutdown) {
  auto state = AppState::create();
  EXPECT_EQ(state->mcp_port().error(), "MCP server not started");
  EXPECT_EQ(state->mcp_token().error(), "MCP server not started");

  // Only a placeholder receiver, since handle() needs an existing variable to assign to. Its own
  // sender is already gone, and the receiver is replaced before anything waits on it.
  auto first_shutdown = oneshot::channel<std::monostate>().second;
  ASSERT_TRUE(state->store_mcp_handle(handle("tok-1", 41001, first_shutdown)).has_value());
  EXPECT_EQ(state->mcp_port().value(), 41001);
  EXPECT_EQ(state->mcp_token().value(), "tok-1");
  // A wait of 0ms is a poll. timed_out means that the sender still exists and has sent nothing, so
  // storing the handle did not trigger a shutdown.
  EXPECT_EQ(first_shutdown.wait_for(0ms).error(), oneshot::RecvError::timed_out);

  auto second_shutdown = oneshot::channel<std::monostate>().second;
  ASSERT_TRUE(state->store_mcp_handle(handle("tok-2", 41002, second_shutdown)).has_value());
  // Replacing the handle destroyed the first sender without a message, which the receiver reports
  // as closed. Whoever waits for shutdown must therefore treat closed as the signal.
  EXPECT_EQ(first_shutdown.wait_for(0ms).error(), oneshot::RecvError::closed);
  EXPECT_EQ(state->mcp_port().value(), 41002);
  EXPECT_EQ(state->mcp_token().value(), "tok-2");
}

TEST(AppState, SubmittedReviewPlanIsTakenOnce) {
  auto state = AppState::create();
  EXPECT_FALSE(state->take_submitted_review_plan("plan-1"));
  state->record_submitted_review_plan("plan-1");
  // Taking is a test and a removal in one step, so the same id answers true once and then false
  // until it is recorded again.
  EXPECT_TRUE(state->take_submitted_review_plan("plan-1"));
  EXPECT_FALSE(state->take_submitted_review_plan("plan-1"));
}

TEST(AppState, SubmittedReviewPlansOnPoisonedLockRecordAndTakeNothing) {
  auto state = AppState::create();
  // Recorded while the lock is still good, so the later refusal to take plan-1 comes from the
  // poisoning and not from a missing entry.
  state->record_submitted_review_plan("plan-1");
  poison_lock(state->submitted_review_plans);
  state->record_submitted_review_plan("plan-2");
  EXPECT_FALSE(state->take_submitted_review_plan("plan-1"));
  // record_submitted_review_plan gives no result to check, so the set is read directly. lock()
  // still gives access to a poisoned member; it is the two methods that decline to use it.
  EXPECT_EQ(state->submitted_review_plans.lock()->count("plan-2"), 0u);
}

// Each accessor on its poisoned member: the member's lock message followed by
// the poisoning text.
struct PoisonedAccessor {
  const char* call;
  // Runs on a new state before error_of, and must poison exactly the member that the call locks.
  std::function<void(AppState&)> poison;
  std::function<std::string(AppState&)> error_of;
  std::string_view message;
};

// Brings results of different value types down to one string, so that a single table can hold
// them. A call that wrongly succeeds yields "<succeeded>", which matches no lock message and shows
// up plainly in the failure output.
template <typename T>
std::string error_of(const Result<T>& r) {
  return r.has_value() ? "<succeeded>" : r.error();
}

// tasks_dir appears under repo_path because it has no lock of its own and passes on the failure of
// the path it is derived from. set_watcher and store_mcp_handle are tested separately below, since
// what happens to their argument matters too.
const PoisonedAccessor kPoisonedAccessors[] = {
    {"current_repo_path", [](AppState& s) { poison_lock(s.repo_path); },
     [](AppState& s) { return error_of(s.current_repo_path()); }, "Failed to lock repo_path: "},
    {"set_repo_path", [](AppState& s) { poison_lock(s.repo_path); },
     [](AppState& s) { return error_of(s.set_repo_path("/r")); }, "Failed to lock repo_path: "},
    {"clear_repo_path", [](AppState& s) { poison_lock(s.repo_path); },
     [](AppState& s) { return error_of(s.clear_repo_path()); }, "Failed to lock repo_path: "},
    {"tasks_dir", [](AppState& s) { poison_lock(s.repo_path); }, [](AppState& s) { return error_of(s.tasks_dir()); },
     "Failed to lock repo_path: "},
    {"read_initial_path", [](AppState& s) { poison_lock(s.initial_path); },
     [](AppState& s) { return error_of(s.read_initial_path()); }, "Failed to lock initial_path: "},
    {"set_initial_path", [](AppState& s) { poison_lock(s.initial_path); },
     [](AppState& s) { return error_of(s.set_initial_path(fs::path("/p"))); }, "Failed to lock initial_path: "},
    {"stop_watcher", [](AppState& s) { poison_lock(s.watcher); },
     [](AppState& s) { return error_of(s.stop_watcher()); }, "Failed to lock watcher: "},
    {"mcp_port", [](AppState& s) { poison_lock(s.mcp_handle); }, [](AppState& s) { return error_of(s.mcp_port()); },
     "Failed to lock mcp_handle: "},
    {"mcp_token", [](AppState& s) { poison_lock(s.mcp_handle); }, [](AppState& s) { return error_of(s.mcp_token()); },
     "Failed to lock mcp_handle: "},
    {"stop_task_sessions", [](AppState& s) { poison_lock(s.pty_manager); },
     [](AppState& s) { return error_of(s.stop_task_sessions("t")); }, "Failed to lock PTY manager: "},
    {"stop_task_stage_sessions", [](AppState& s) { poison_lock(s.pty_manager); },
     [](AppState& s) { return error_of(s.stop_task_stage_sessions("t", "review")); }, "Failed to lock PTY manager: "},
    {"teardown_task_sessions", [](AppState& s) { poison_lock(s.pty_manager); },
     [](AppState& s) { return error_of(s.teardown_task_sessions("t")); }, "Failed to lock PTY manager: "},
};

TEST(AppState, PoisonedMemberIsReportedByItsAccessor) {
  for (const auto& c : kPoisonedAccessors) {
    SCOPED_TRACE(c.call);
    // A new state per row is required: the poison mark stays, and would otherwise carry over into
    // later rows that use the same member.
    auto state = AppState::create();
    c.poison(*state);
    EXPECT_EQ(c.error_of(*state), std::string(c.message) + std::string(kPoisoned));
    // Still poisoned on the next call: nothing clears the mark.
    EXPECT_EQ(c.error_of(*state), std::string(c.message) + std::string(kPoisoned));
  }
}

TEST(AppState, FailedSettersDestroyWhatTheyWereGiven) {
  auto state = AppState::create();
  std::vector<std::string> log;
  poison_lock(state->watcher);
  auto stored = state->set_watcher(std::make_unique<RecordingWatcher>("new", log));
  EXPECT_EQ(error_of(stored), std::string("Failed to lock watcher: ") + std::string(kPoisoned));
  // The setter owns the watcher even when it cannot store it, so it must still stop it before
  // letting it go. Without the stop, the log would hold only the destruction.
  EXPECT_EQ(log, (std::vector<std::string>{"new stopped", "new destroyed"}));

  poison_lock(state->mcp_handle);
  auto shutdown = oneshot::channel<std::monostate>().second;
  auto kept = state->store_mcp_handle(handle("tok", 1, shutdown));
  EXPECT_EQ(error_of(kept), std::string("Failed to lock mcp_handle: ") + std::string(kPoisoned));
  // The handle passed in was destroyed with the failed call, so a server waiting on this channel
  // is told to shut down instead of running on without an owner.
  EXPECT_EQ(shutdown.wait_for(0ms).error(), oneshot::RecvError::closed);
}

TEST(MaxSessions, ReadLikeAnUnsignedDecimal) {
  struct Case {
    const char* value;
    std::uint32_t cap;
  };
  // 50 is the fallback for unset or unparsable text, while "0" is a real cap of zero and must not
  // turn into 50. 4294967295 is the largest 32-bit value; one more falls back to 50 instead of
  // wrapping to 0. One leading plus is accepted, but a minus is refused even in "-0", and spaces
  // are not trimmed.
  const Case cases[] = {
      {nullptr, 50},
      {"", 50},
      {"7", 7},
      {"+7", 7},
      {"0", 0},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", 50},
      {"-7", 50},
      {"-0", 50},
      {"+", 50},
      {"++7", 50},
      {"+-7", 50},
      {" 7", 50},
      {"7 ", 50},
      {"1e3", 50},
      {"0x10", 50},
      {"7.0", 50},
      {"\xd9\xa3", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(max_sessions_from_text(c.value), c.cap);
  }
}

TEST(MaxSessions, CreationReadsTheEnvironmentOnce) {
  ::setenv("KORVANE_MAX_CONCURRENT_SESSIONS", "+7", 1);
  auto state = AppState::create();
  ::setenv("KORVANE_MAX_CONCURRENT_SESSIONS", "9", 1);
  // The cap stays at the 7 read during create, although the variable says 9 by now. These checks
  // are EXPECT, not ASSERT, so a failure still reaches the unsetenv below and the setting does not
  // leak into other tests.
  EXPECT_EQ(state->pty_manager.lock()->max_sessions(), 7u);
  ::unsetenv("KORVANE_MAX_CONCURRENT_SESSIONS");
  EXPECT_EQ(AppState::create()->pty_manager.lock()->max_sessions(), 50u);
}

// Only the task scope carries an argument, and its text appears unchanged after "task ".
TEST(SyncCommitScope, Labels) {
  EXPECT_EQ(sync_commit_scope_label(SyncCommitScope::backlog_files()), "backlog");
  EXPECT_EQ(sync_commit_scope_label(SyncCommitScope::task_files("fix-login-42")), "task fix-login-42");
  EXPECT_EQ(sync_commit_scope_label(SyncCommitScope::scaffold_files()), "scaffold");
  EXPECT_EQ(sync_commit_scope_label(SyncCommitScope::mixed_files()), "mixed");
}

}  // namespace
}  // namespace korvane::state
