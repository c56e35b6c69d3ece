// Stopping a task's terminal sessions, with real child processes behind the
// sessions and a presence list that records what it drops.
#include <algorithm>
#include <fstream>
#include <atomic>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/state/child_session.h"
#include "store/state/poison_lock.h"
#include "store/state/state.h"

namespace korvane::state {
namespace {

using namespace std::chrono_literals;
using korvane::testing::ChildProcess;
using korvane::testing::ChildRecord;
using korvane::testing::ending_signal;
using korvane::testing::poison_lock;
using korvane::testing::still_running;
using pty::SessionState;
using pty::StopKind;

// A presence list of active-task entries, one per (task, stage).
struct PresenceList {
  // Holds task ids only, so two stages of one task appear as two equal strings.
  std::vector<std::string> active_tasks;
};

// Stands in for the real presence service. The application state owns this object, while the test
// keeps its own share of the list and can read what was dropped.
class ListPresence : public presence::PresenceService {
 public:
  explicit ListPresence(std::shared_ptr<PresenceList> list) : list_(std::move(list)) {}
  void drop_task_registry_entries(std::string_view task_id) override {
    // Erases every equal entry: {"t1", "t2", "t1"} becomes {"t2"} for task t1.
    std::erase(list_->active_tasks, std::string(task_id));
  }

 private:
  std::shared_ptr<PresenceList> list_;
};

class SessionStopping : public ::testing::Test {
 protected:
  SessionStopping() {
    // The entry t1 is there twice so that a drop which removed only the first match would show.
    list->active_tasks = {"t1", "t2", "t1"};
    *state->presence.lock() = std::make_unique<ListPresence>(list);
  }
  // Runs before the members are destroyed, so the records are still there, and also after a failed
  // ASSERT has left a test early. No sleeper outlives its test.
  ~SessionStopping() override { korvane::testing::reap_all(children); }

  // Adds a live session backed by a fresh child; answers its record.
  std::shared_ptr<ChildRecord> add(const std::string& id, const std::string& task, const std::string& stage,
                                   std::optional<std::filesystem::path> prompt_file = {}) {
    // One record is shared by the caller, the children list and the ChildProcess, so a flag or
    // hook that a test sets after add() still reaches the process object.
    auto record = std::make_shared<ChildRecord>();
    record->pid = korvane::testing::spawn_sleeper();
    // Listed before the session is built, so the destructor reaps the child even if inserting it
    // fails.
    children.push_back(record);
    auto session = std::make_shared<pty::PtySession>(id, task, stage, std::make_unique<ChildProcess>(record),
                                                     std::move(prompt_file));
    auto inserted = state->pty_manager.lock()->insert_session_with_limit(session);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the record.
    EXPECT_TRUE(inserted.has_value());
    return record;
  }

  std::shared_ptr<pty::PtySession> session(const std::string& id) {
    // The manager's lock lasts only for this statement; the caller uses the session after it is
    // free.
    return state->pty_manager.lock()->get_session(id).value();
  }

  bool in_manager(const std::string& id) { return state->pty_manager.lock()->get_session(id).has_value(); }

  // Reaps the child and forgets it, so the fixture does not reap it twice.
  int ended_by(const std::shared_ptr<ChildRecord>& record) {
    // Blocks until the child ends. A sleeper that no signal reached would end by itself after its
    // 30 seconds and give 0, so a missed stop shows up as a slow failure and not as a hang.
    int signal = ending_signal(record->pid);
    // Once reaped, the number may be given to a new process; reap_all skips anything not above
    // zero.
    record->pid = -1;
    return signal;
  }

  std::shared_ptr<AppState> state = AppState::create();
  std::shared_ptr<PresenceList> list = std::make_shared<PresenceList>();
  std::vector<std::shared_ptr<ChildRecord>> children;
};

TEST_F(SessionStopping, TaskWithoutLiveSessionsAnswersNoneButClearsPresence) {
  auto other = add("s-other", "t2", "implementation");
  auto stopped = state->stop_task_sessions("t1");
  ASSERT_TRUE(stopped.has_value());
  // Two layers: the call itself succeeded, and the optional inside it is empty because no session
  // was stopped.
  EXPECT_FALSE(stopped->has_value());
  EXPECT_EQ(list->active_tasks, (std::vector<std::string>{"t2"}));
  EXPECT_TRUE(still_running(other->pid));
}

TEST_F(SessionStopping, StopTaskSessionsStopsEveryLiveSessionOfTheTask) {
  auto impl = add("s1", "t1", "implementation");
  auto run = add("s2", "t1", "run");
  auto other = add("s3", "t2", "review");
  auto stopped = state->stop_task_sessions("t1");
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->value_or(""), "s1");  // first in the manager's order

  // ChildProcess turns a graceful stop into SIGINT and an immediate one into SIGKILL, so the
  // ending signal tells which kind was asked for.
  EXPECT_EQ(ended_by(impl), SIGINT);  // an agent is asked to stop
  EXPECT_EQ(ended_by(run), SIGKILL);  // the run terminal is killed at once
  EXPECT_TRUE(still_running(other->pid));
  EXPECT_EQ(session("s1")->state(), SessionState::stopped);
  EXPECT_TRUE(session("s1")->killed());
  EXPECT_EQ(session("s3")->state(), SessionState::live);
  // Stopping leaves the entries for the reader to remove at process end.
  EXPECT_TRUE(in_manager("s1") && in_manager("s2"));
  EXPECT_EQ(list->active_tasks, (std::vector<std::string>{"t2"}));
}

TEST_F(SessionStopping, StageStopSparesTheStageAndTheRunTerminal) {
  auto impl = add("a-impl", "t1", "implementation");
  auto review = add("b-review", "t1", "review");
  auto run = add("c-run", "t1", "run");
  // Same stage as the session that gets stopped but another task, so it shows that the task is
  // matched as well.
  auto other = add("d-other", "t2", "review");
  auto stopped = state->stop_task_stage_sessions("t1", "implementation");
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(*stopped, (std::vector<std::string>{"b-review"}));
  EXPECT_EQ(ended_by(review), SIGINT);
  EXPECT_TRUE(still_running(impl->pid));
  EXPECT_TRUE(still_running(run->pid));
  EXPECT_TRUE(still_running(other->pid));
  // Both entries of t1 are dropped although its implementation session goes on running: presence
  // is cleared by task, not by stage.
  EXPECT_EQ(list->active_tasks, (std::vector<std::string>{"t2"}));
}

TEST_F(SessionStopping, AlreadyStoppedSessionIsNeitherStoppedAgainNorCounted) {
  auto review = add("s-review", "t1", "review");
  pty::stop_session(*session("s-review"));
  pty::stop_session(*session("s-review"));
  // The child is dead or dying but not yet reaped, so the count of recorded stops is what shows
  // that the second call did nothing.
  EXPECT_EQ(review->stops.size(), 1u);

  EXPECT_TRUE(state->stop_task_stage_sessions("t1", "implementation")->empty());
  EXPECT_FALSE(state->stop_task_sessions("t1")->has_value());
  ASSERT_TRUE(state->teardown_task_sessions("t1").has_value());
  EXPECT_EQ(review->stops.size(), 1u);
  // An empty list means that kill_for_destroy() was not called at all for a session that is no
  // longer live.
  EXPECT_TRUE(review->destroy_limits.empty());
  EXPECT_TRUE(in_manager("s-review"));  // not live: left for its reader
}

TEST_F(SessionStopping, TeardownRemovesEveryLiveSessionEvenWhenOneFails) {
  auto impl = add("s1", "t1", "implementation");
  auto run = add("s2", "t1", "run");
  auto other = add("s3", "t2", "implementation");
  // Makes kill_for_destroy() return an error before it sends any signal. The child of s1 therefore
  // keeps running, and the destructor ends it.
  impl->fail_destroy = true;

  // Success overall, although the kill for s1 fails; the failure does not keep s1 in the manager
  // or stop s2 from being torn down.
  ASSERT_TRUE(state->teardown_task_sessions("t1").has_value());
  EXPECT_FALSE(in_manager("s1"));
  EXPECT_FALSE(in_manager("s2"));
  EXPECT_TRUE(in_manager("s3"));
  // One entry means one attempt, with a limit of five seconds; the failed kill is not tried again.
  EXPECT_EQ(impl->destroy_limits, (std::vector<std::chrono::milliseconds>{5000ms}));
  EXPECT_EQ(run->destroy_limits, (std::vector<std::chrono::milliseconds>{5000ms}));
  EXPECT_EQ(ended_by(run), SIGKILL);
  EXPECT_TRUE(still_running(other->pid));
  EXPECT_EQ(list->active_tasks, (std::vector<std::string>{"t2"}));
}

TEST_F(SessionStopping, TeardownWaitsOutsideTheManagersLock) {
  auto impl = add("s1", "t1", "implementation");
  bool manager_free = false;
  // The hook runs inside kill_for_destroy(), so it sees the manager's lock just as teardown leaves
  // it during the kill.
  impl->during_destroy = [&] {
    // Another thread must be able to use the manager meanwhile.
    auto other = std::async(std::launch::async, [&] { return state->pty_manager.lock()->sessions().size(); });
    // Ready within two seconds means that the other thread got the lock while teardown was still
    // inside this call.
    manager_free = other.wait_for(2s) == std::future_status::ready;
  };
  ASSERT_TRUE(state->teardown_task_sessions("t1").has_value());
  EXPECT_TRUE(manager_free);
}

TEST_F(SessionStopping, StopRemovesTheSystemPromptFile) {
  // The process id in the name keeps test runs that go on at the same time from sharing a file.
  auto prompt = std::filesystem::temp_directory_path() / ("korvane-state-prompt-" + std::to_string(::getpid()) + ".md");
  { std::ofstream(prompt) << "You are the reviewer."; }
  add("s1", "t1", "review", prompt);
  ASSERT_TRUE(state->stop_task_sessions("t1").has_value());
  EXPECT_FALSE(std::filesystem::exists(prompt));
}

TEST_F(SessionStopping, PoisonedPresenceIsSkippedAndSessionsStillStop) {
  auto impl = add("s1", "t1", "implementation");
  poison_lock(state->presence);
  auto stopped = state->stop_task_sessions("t1");
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->value_or(""), "s1");
  EXPECT_EQ(ended_by(impl), SIGINT);
  // All three entries are still there: a poisoned presence lock skips the drop but does not fail
  // the stop.
  EXPECT_EQ(list->active_tasks, (std::vector<std::string>{"t1", "t2", "t1"}));
}

TEST_F(SessionStopping, PoisonedManagerStopsNothing) {
  auto impl = add("s1", "t1", "implementation");
  // Unlike a poisoned presence lock, this one fails the whole call, since the sessions can only be
  // found through the manager.
  poison_lock(state->pty_manager);
  auto stopped = state->stop_task_sessions("t1");
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "Failed to lock PTY manager: poisoned lock: another task failed inside");
  EXPECT_TRUE(still_running(impl->pid));
  // No stop was even requested, which a look at the running process alone might miss if the signal
  // were still on its way.
  EXPECT_TRUE(impl->stops.empty());
}

TEST_F(SessionStopping, ManagerRefusesSessionsBeyondItsCap) {
  ::setenv("KORVANE_MAX_CONCURRENT_SESSIONS", "1", 1);
  // The cap is taken from the environment while the state is created. The variable is removed
  // right after, so later tests do not inherit it, and the cap of 1 still holds below.
  state = AppState::create();
  ::unsetenv("KORVANE_MAX_CONCURRENT_SESSIONS");
  add("s1", "t1", "implementation");

  // Built by hand because add() expects the insert to succeed. The child still goes into the list,
  // so it is reaped if a check fails early.
  auto record = std::make_shared<ChildRecord>();
  record->pid = korvane::testing::spawn_sleeper();
  children.push_back(record);
  auto refused = state->pty_manager.lock()->insert_session_with_limit(
      std::make_shared<pty::PtySession>("s2", "t1", "review", std::make_unique<ChildProcess>(record)));
  ASSERT_FALSE(refused.has_value());
  // The numbers are the active sessions and the cap: s1 fills the only place.
  EXPECT_EQ(refused.error(), "Concurrency limit reached: 1/1 PTY sessions active");
  // Nobody would ever stop an unregistered session: its tree is killed at once.
  EXPECT_EQ(record->stops, (std::vector<StopKind>{StopKind::immediate}));
  EXPECT_EQ(ended_by(record), SIGKILL);
  EXPECT_FALSE(in_manager("s2"));
  EXPECT_EQ(state->pty_manager.lock()->get_session("s2").error(), "Session not found: s2");
}

}  // namespace
}  // namespace korvane::state
