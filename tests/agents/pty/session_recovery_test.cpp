// The recovery of ended agent sessions with real programs in real
// pseudo-terminals: a resume of a conversation that never existed is replaced
// at once, a crashed stage agent is retried with back-off up to its budget and
// then reported, every stale or deliberate end is left alone, and a
// replacement the manager refuses dies at once.
#include "agents/pty/session_recovery.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "agents/pty/recovery_events.h"
#include "agents/pty/retry_gate.h"
#include "recovery_fixture.h"
#include "task_states.h"
#include "support/recording_session.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_events.h"

namespace korvane::pty::testing {
namespace {

namespace fs = std::filesystem;
using records::StageStatus;
using support::eventually;

// One script serves both runs: with REPLACED unset or empty it prints the missing-conversation
// line and exits 1, and with REPLACED set it prints "fresh" and exits 0. A test that sees "fresh"
// therefore knows that the replacement ran, not the first program again.
constexpr const char* kPhantomOnce =
    "if [ -z \"$REPLACED\" ]; then printf 'Error: No conversation found with session ID: 9f1c\\n'; exit 1; fi; "
    "echo fresh; exit 0";

// Returns copies in the order of the state's events, so a caller may pass a temporary state.
// Events must be objects whose type, if present, is a text: value() throws on a non-object and on
// a type it cannot convert to a string.
std::vector<nlohmann::json> events_of_type(const records::StateJson& state, std::string_view type) {
  std::vector<nlohmann::json> found;
  for (const auto& event : state.events)
    if (event.value("type", "") == type) found.push_back(event);
  return found;
}

// Calls the gate directly, with no program or manager involved. The session asked about stays the
// same (s-1, stage implementation, started at 10:00:00) while the task state varies around it.
TEST(RetryGate, RefusesAStaleAgentWithItsLineAndAllowsTheOneStillNeeded) {
  // The two stamps are one second apart, the resolution of the format. An event stamped like the
  // start cannot be told from one before it, so the cases expect a refusal for 10:00:01 and none
  // for 10:00:00.
  const std::string started = "2026-03-01T10:00:00Z";
  const std::string later = "2026-03-01T10:00:01Z";
  // Takes the extra fields by value and adds type and timestamp to that copy. The default is an
  // explicit empty object, so an event without extra fields is still an object.
  auto event = [](std::string type, std::string stamp, nlohmann::json more = nlohmann::json::object()) {
    more["type"] = std::move(type);
    more["timestamp"] = std::move(stamp);
    return more;
  };
  // The start shared by the expected refusals. The cases add the reason and its details, and the
  // comparison covers the whole line, so a change of wording or field order fails here.
  const std::string refused = "[pty retry] should_retry=false session=s-1 reason=";
  struct Case {
    const char* name;
    records::StateJson state;
    // No value means that the retry may go ahead; otherwise the exact line the gate must return.
    std::optional<std::string> line;
  };
  auto with_status = [&](StageStatus status) { return task_state(status); };
  // task_state() always fills in the implementation stage. Clearing the map leaves it present but
  // without an entry, which must not count as a reason to refuse.
  auto no_entry = task_state(StageStatus::in_progress);
  no_entry.stages->clear();
  const Case cases[] = {
      {"in progress", with_status(StageStatus::in_progress), std::nullopt},
      {"failed", with_status(StageStatus::failed), std::nullopt},
      {"no entry for the stage", no_entry, std::nullopt},
      {"not started", with_status(StageStatus::not_started), refused + "stage_status_NotStarted stage=implementation"},
      {"awaiting approval", with_status(StageStatus::awaiting_approval),
       refused + "stage_status_AwaitingApproval stage=implementation"},
      {"approved", with_status(StageStatus::approved), refused + "stage_status_Approved stage=implementation"},
      // Its agent was making the requested changes when it stopped.
      {"changes requested", with_status(StageStatus::changes_requested), std::nullopt},
      {"skipped", with_status(StageStatus::skipped), refused + "stage_status_Skipped stage=implementation"},
      {"the task moved on", task_state(StageStatus::in_progress, {}, "review"),
       refused + "stage_drift task_stage=review session_stage=implementation"},
      {"work complete later",
       task_state(StageStatus::in_progress, {event("stage_work_complete", later, {{"stage", "implementation"}})}),
       refused + "work_complete stage=implementation"},
      {"work complete of another stage",
       task_state(StageStatus::in_progress, {event("stage_work_complete", later, {{"stage", "design"}})}),
       std::nullopt},
      {"work complete in the same second",
       task_state(StageStatus::in_progress, {event("stage_work_complete", started, {{"stage", "implementation"}})}),
       std::nullopt},
      {"a newer agent of any stage",
       task_state(StageStatus::in_progress,
                  {event("stage_agent_started", later, {{"session_id", "s-2"}, {"stage", "review"}})}),
       refused + "superseded newer_session=s-2"},
      {"its own start",
       task_state(StageStatus::in_progress, {event("stage_agent_started", later, {{"session_id", "s-1"}})}),
       std::nullopt},
      {"another start in the same second",
       task_state(StageStatus::in_progress, {event("stage_agent_started", started, {{"session_id", "s-2"}})}),
       std::nullopt},
      {"events without a text type or timestamp",
       task_state(StageStatus::in_progress,
                  {{{"type", 7}}, {{"type", "stage_agent_started"}, {"session_id", "s-2"}}, nlohmann::json("x")}),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(retry_refusal(c.state, {support::kTaskId, "implementation", "s-1", started}), c.line);
  }
}

// The wait doubles from two seconds and stays at eight: 0 gives 2, 1 gives 4, 2 gives 8, and 3
// still gives 8. The counts 31 and 4000000000 guard the arithmetic: in 32 bits, 2 shifted left by
// 31 is 0, and a shift by 32 or more is undefined, so the limit has to apply before any such
// shift.
TEST(RetryBackOff, TwoFourThenEightSeconds) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 2}, {1, 4}, {2, 8}, {3, 8}, {31, 8}, {4000000000u, 8}};
  for (auto [retries, seconds] : cases) EXPECT_EQ(retry_backoff_seconds(retries), seconds) << retries;
}

class SessionRecovery : public RecoveryTest {};

// Runs the same phantom resume for a stage agent and for a chat agent. Both must be replaced and
// announced alike; they differ in the record left in the task state.
TEST_F(SessionRecovery, AResumeOfAConversationThatNeverExistedIsReplacedAtOnceWithoutAnExit) {
  struct Case {
    const char* name;
    std::string stage;
    std::string owner;
    bool recorded;  // only a task has a state to record it in
  };
  const Case cases[] = {
      {"stage agent", "implementation", std::string(support::kTaskId), true},
      {"chat agent", "chat", "chat-01hx2k3m", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case, so the chat case does not find the recovery event that the stage
    // case left on disk.
    write_state(task_state(StageStatus::in_progress));
    // The list of respawns grows across the cases, so the check below counts from here.
    const std::size_t before = respawned().size();
    // A budget of retries that the recovery must not touch.
    auto first = start(params(kPhantomOnce, 3, c.stage, c.owner), true);
    ASSERT_TRUE(first);
    auto fresh = replacement_of(*first);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(settled());

    auto retrying = retrying_from(*first);
    ASSERT_EQ(retrying.size(), 1u);
    // Compares the whole object, so a missing or an extra key fails too. A retryCount of 0 beside
    // maxRetries of 3 shows that the replacement used up none of the budget.
    EXPECT_EQ(retrying[0], (nlohmann::json{{"sessionId", fresh->session_id()},
                                           {"taskId", c.owner},
                                           {"retryCount", 0},
                                           {"previousSessionId", first->session_id()},
                                           {"exitCode", 1},
                                           {"maxRetries", 3},
                                           {"stage", c.stage}}));
    ASSERT_EQ(respawned().size(), before + 1);
    EXPECT_EQ(respawned().back().retry_count, 0u);
    EXPECT_EQ(respawned().back().stage, c.stage);
    // The ended session reports nothing; the fresh one ran without resume and ended cleanly.
    EXPECT_EQ(exits_of(*first), 0u);
    EXPECT_EQ(exits_of(*fresh), 1u);
    EXPECT_TRUE(retrying_from(*fresh).empty());
    EXPECT_EQ(output_of(fresh->session_id()), "fresh\n");
    EXPECT_EQ(fresh->task_id(), c.owner);
    EXPECT_EQ(fresh->stage(), c.stage);

    // The chat case has a task state on disk as well, so an empty result there means that nothing
    // was written, not that there was no file to write to.
    auto recorded = events_of_type(disk_state(), "phantom_resume_recovered");
    if (c.recorded) {
      ASSERT_EQ(recorded.size(), 1u);
      EXPECT_EQ(recorded[0]["dead_session_id"], first->session_id());
      EXPECT_EQ(recorded[0]["new_session_id"], fresh->session_id());
      EXPECT_EQ(recorded[0]["stage"], c.stage);
      EXPECT_TRUE(recorded[0]["timestamp"].is_string());
    } else {
      EXPECT_TRUE(recorded.empty());
    }
    // Telemetry stays empty over both cases: a phantom recovery is counted neither as a retry nor
    // as an exhausted budget.
    EXPECT_TRUE(telemetry_->of("agent.retried").empty());
    EXPECT_TRUE(telemetry_->of("agent.retry_exhausted").empty());
  }
}

TEST_F(SessionRecovery, AReplacementThatEndedBeforeItsRegistrationIsNotKept) {
  write_state(task_state(StageStatus::in_progress));
  end_before_registration_ = true;
  // A budget of zero: the phantom recovery has to replace the agent even where an ordinary retry
  // would not be allowed.
  auto first = start(params(kPhantomOnce, 0), true);
  ASSERT_TRUE(first);
  auto fresh = replacement_of(*first);
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(exit_of(fresh->session_id()));
  // Its reader found nothing to take out; the registration must not keep it.
  EXPECT_TRUE(settled());
  EXPECT_EQ(exits_of(*first), 0u);
}

// On a busy machine a retried agent can crash, and be retried in turn, before the retry
// that started it has registered it: it must not stay listed once its own replacement ends.
TEST_F(SessionRecovery, AReplacementRetriedBeforeItsRegistrationIsNotKept) {
  write_state(task_state(StageStatus::in_progress));
  end_before_registration_ = true;
  // The script ignores REPLACED and fails on every attempt. With a budget of 2 the chain is first,
  // second, third, and the third has no retry left.
  auto first = start(params("echo attempt $RETRY; exit 1", 2), false);
  ASSERT_TRUE(first);
  auto second = replacement_of(*first);
  ASSERT_TRUE(second);
  auto third = replacement_of(*second);
  ASSERT_TRUE(third);
  // The wait is on the third session because it is the one whose exit is reported; an exit for the
  // first or second would never come.
  ASSERT_TRUE(exit_of(third->session_id()));
  EXPECT_TRUE(settled());
  EXPECT_EQ(agents().size(), 3u);
  // One end reported, for the last link only.
  EXPECT_EQ(emitted("pty:exit").size(), 1u);
  EXPECT_EQ(exits_of(*third), 1u);
}

// The marker line alone must not start a recovery. Both cases print it and still have retries
// left, so it is the clean exit or the deliberate stop that must hold back recovery and retry
// alike.
TEST_F(SessionRecovery, TheMarkerWithACleanExitOrAfterAStopIsNeitherRecoveredNorRetried) {
  const std::string marker = "printf 'No conversation found with session ID: 9f1c\\n'; ";
  struct Case {
    const char* name;
    std::string script;
    bool stop;
    const char* reason;
  };
  const Case cases[] = {
      {"clean exit", marker + "exit 0", false, "completed"},
      {"stopped", marker + "echo > \"$DIR/ready\"; while :; do sleep 0.05; done", true, "aborted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_state(task_state(StageStatus::in_progress));
    auto first = start(params(c.script, 3), true);
    ASSERT_TRUE(first);
    if (c.stop) {
      // Waits until the program has got past its printf. A stop sent earlier could end it before
      // the marker was printed, and the case would then prove nothing about the marker.
      ASSERT_TRUE(eventually([&] { return fs::exists(root_ / "ready"); }));
      stop_session(*first);
    }
    auto ended = exit_of(first->session_id());
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["reason"], c.reason);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(respawned().empty());
    EXPECT_TRUE(retrying_from(*first).empty());
    fs::remove(root_ / "ready");
  }
}

// The first spawn is made to fail, so the phantom recovery gets no replacement. The same end must
// then go through the ordinary retry, which does use the budget of 1, rather than be lost.
TEST_F(SessionRecovery, ARecoveryWhoseSpawnFailsFallsThroughToTheRetry) {
  write_state(task_state(StageStatus::in_progress));
  failing_spawns_ = 1;
  auto first = start(params(kPhantomOnce, 1), true);
  ASSERT_TRUE(first);
  auto retried = replacement_of(*first);
  ASSERT_TRUE(retried);
  ASSERT_TRUE(settled());

  // Spawn attempts are listed even when they fail, hence two entries for one replacement that
  // really ran.
  ASSERT_EQ(respawned().size(), 2u);
  EXPECT_EQ(respawned()[0].retry_count, 0u);  // the recovery, refused
  EXPECT_EQ(respawned()[1].retry_count, 1u);  // then the retry of the same end
  // One announcement for two attempts, with retryCount 1: the failed recovery must not announce a
  // session that never started.
  auto retrying = emitted("pty:retrying");
  ASSERT_EQ(retrying.size(), 1u);
  EXPECT_EQ(retrying[0]["retryCount"], 1);
  EXPECT_EQ(retrying[0]["previousSessionId"], first->session_id());
  EXPECT_EQ(exits_of(*first), 0u);
  EXPECT_EQ(exits_of(*retried), 1u);
  auto state = disk_state();
  // The state likewise records what succeeded: no phantom recovery, and one retry.
  EXPECT_TRUE(events_of_type(state, "phantom_resume_recovered").empty());
  ASSERT_EQ(events_of_type(state, "agent_retry").size(), 1u);
}

// Follows one crash chain from end to end and checks that the four accounts of it agree: the
// emitted messages, the programs' own output, the telemetry and the events in the task state.
TEST_F(SessionRecovery, ACrashingAgentIsRetriedUpToItsBudgetThenReportedCrashed) {
  write_state(task_state(StageStatus::in_progress));
  auto first = start(params("echo attempt $RETRY; exit 1", 3), false);
  ASSERT_TRUE(first);
  std::shared_ptr<PtySession> last = first;
  // Each step waits for the replacement of the link before it. The check on last ends the loop
  // when a replacement does not appear, so a null pointer is never dereferenced.
  for (int n = 1; n <= 3 && last; ++n) last = replacement_of(*last);
  ASSERT_TRUE(last);
  auto ended = exit_of(last->session_id());
  ASSERT_TRUE(ended);
  ASSERT_TRUE(settled());

  // chain[0] is the first agent and chain[n] the n-th retry, which makes four sessions for a
  // budget of 3. The announcements start with the first retry, so retrying[n - 1] belongs to
  // chain[n] and names chain[n - 1] as the session that ended.
  const auto chain = agents();
  ASSERT_EQ(chain.size(), 4u);
  auto retrying = emitted("pty:retrying");
  ASSERT_EQ(retrying.size(), 3u);
  for (std::uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(retrying[n - 1], (nlohmann::json{{"sessionId", chain[n]->session_id()},
                                               {"taskId", support::kTaskId},
                                               {"retryCount", n},
                                               {"previousSessionId", chain[n - 1]->session_id()},
                                               {"exitCode", 1},
                                               {"maxRetries", 3},
                                               {"stage", "implementation"}}));
    // The program prints its own RETRY variable, so this proves that the count reached the new
    // process and not just the session's launch data.
    EXPECT_EQ(output_of(chain[n]->session_id()), "attempt " + std::to_string(n) + "\n");
    EXPECT_EQ(chain[n]->launch().retry_count, n);
  }
  // One end reported, for the last link only.
  EXPECT_EQ(emitted("pty:exit").size(), 1u);
  EXPECT_EQ(exits_of(*last), 1u);
  EXPECT_EQ((*ended)["reason"], "crashed");
  EXPECT_EQ((*ended)["exitCode"], 1);

  auto retried = telemetry_->of("agent.retried");
  ASSERT_EQ(retried.size(), 3u);
  EXPECT_EQ(
      retried[2],
      (nlohmann::json{{"task_id", support::kTaskId}, {"retry_count", 3}, {"exit_code", 1}, {"timed_out", false}}));
  // Exhaustion is reported once, for the end that is not followed by another attempt.
  auto exhausted = telemetry_->of("agent.retry_exhausted");
  ASSERT_EQ(exhausted.size(), 1u);
  EXPECT_EQ(exhausted[0], (nlohmann::json{{"task_id", support::kTaskId}, {"total_retries", 3}, {"exit_code", 1}}));

  auto state = disk_state();
  auto records = events_of_type(state, "agent_retry");
  ASSERT_EQ(records.size(), 3u);
  for (std::uint32_t n = 1; n <= 3; ++n) {
    // Same indexing as above: record n - 1 links the ended chain[n - 1] to its replacement
    // chain[n].
    EXPECT_EQ(records[n - 1]["original_session_id"], chain[n - 1]->session_id());
    EXPECT_EQ(records[n - 1]["new_session_id"], chain[n]->session_id());
    EXPECT_EQ(records[n - 1]["original_exit_code"], 1);
    EXPECT_EQ(records[n - 1]["retry_count"], n);
    EXPECT_EQ(records[n - 1]["timed_out"], false);
  }
  // Only the reported end marks the stage failed and records the exit.
  EXPECT_EQ((*state.stages)["implementation"].status, StageStatus::failed);
  ASSERT_EQ(events_of_type(state, "agent_exited").size(), 1u);
  EXPECT_EQ(events_of_type(state, "agent_exited")[0]["session_id"], last->session_id());
}

// Each case ends one session and expects either a replacement and no exit, or an exit and no
// replacement.
TEST_F(SessionRecovery, EndsThatAreNotRetriedAreReportedAndOnlyARetryCountsAsExhausted) {
  // Far in the future, so that it is later than the start of a session launched while the test
  // runs.
  const std::string later = "2999-01-01T00:00:00Z";
  struct Case {
    const char* name;
    records::StateJson state;
    std::uint32_t retry_count;  // of the session that ends
    std::uint32_t max_retries;
    std::string script;
    bool retried;
    // The expected total is the ended session's own retry count, not its budget: the case awaiting
    // approval ends at retry 1 of 3 and reports 1. No value means that no exhaustion may be
    // reported, as for first attempts and for the usage error.
    std::optional<std::uint32_t> exhausted;  // total_retries
  };
  const Case cases[] = {
      {"no budget", task_state(StageStatus::in_progress), 0, 0, "exit 1", false, std::nullopt},
      {"usage error of a retry", task_state(StageStatus::in_progress), 1, 3, "exit 2", false, std::nullopt},
      {"stage awaiting approval", task_state(StageStatus::awaiting_approval), 1, 3, "exit 1", false, 1},
      {"superseded by a newer agent",
       task_state(StageStatus::in_progress, {{{"type", "stage_agent_started"},
                                              {"timestamp", later},
                                              {"session_id", "someone-else"},
                                              {"stage", "review"}}}),
       0, 3, "exit 1", false, std::nullopt},
      {"work complete of another stage",
       task_state(StageStatus::in_progress,
                  {{{"type", "stage_work_complete"}, {"timestamp", later}, {"stage", "design"}}}),
       0, 1, "[ -n \"$REPLACED\" ] && exit 0; exit 1", true, std::nullopt},
      {"no task state at all", records::StateJson{}, 0, 1, "[ -n \"$REPLACED\" ] && exit 0; exit 1", true,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A state with an empty id stands for a task without a state file. The file is removed because
    // an earlier case has written one.
    if (c.state.id.empty())
      fs::remove(folder_ / "state.json");
    else
      write_state(c.state);
    const std::size_t before = respawned().size();
    // Telemetry is kept across the cases, so a new report shows as growth over this count.
    const std::size_t exhausted_before = telemetry_->of("agent.retry_exhausted").size();
    auto first = start(params(c.script, c.max_retries), false, c.retry_count);
    ASSERT_TRUE(first);
    // A retried end emits no exit, so waiting for one would fail; the replacement is the sign to
    // wait for there.
    if (c.retried) {
      ASSERT_TRUE(replacement_of(*first));
    } else {
      ASSERT_TRUE(exit_of(first->session_id()));
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(respawned().size() - before, c.retried ? 1u : 0u);
    EXPECT_EQ(retrying_from(*first).size(), c.retried ? 1u : 0u);
    EXPECT_EQ(exits_of(*first), c.retried ? 0u : 1u);
    auto exhausted = telemetry_->of("agent.retry_exhausted");
    if (c.exhausted) {
      ASSERT_EQ(exhausted.size(), exhausted_before + 1);
      EXPECT_EQ(exhausted.back()["total_retries"], *c.exhausted);
    } else {
      EXPECT_EQ(exhausted.size(), exhausted_before);
    }
  }
}

// The cap is 2. The other agent and the first one fill it, the first ends and frees a place, and
// the late agent takes that place during the respawn, so the replacement would be the third. It
// must be killed, and the original crash reported after all.
TEST_F(SessionRecovery, AReplacementRefusedAtTheCapIsKilledAtOnceAndTheEndIsReported) {
  write_state(task_state(StageStatus::in_progress));
  *state_->pty_manager.lock() = PtyManager(2);
  add_session("other-agent", "review");
  // While the replacement starts, another agent takes the place the ended one left.
  on_respawn_ = [this] { add_session("late-agent", "design"); };
  // The replacement sleeps: only the refusal can end it.
  auto first = start(params("[ -n \"$REPLACED\" ] && exec sleep 300; exit 1", 2), false);
  ASSERT_TRUE(first);
  auto refused = replacement_of(*first);
  ASSERT_TRUE(refused);
  // The exit belongs to the first session: its end was held back for the retry and has to come out
  // once the retry is refused.
  auto ended = exit_of(first->session_id());
  ASSERT_TRUE(ended);
  EXPECT_EQ((*ended)["reason"], "crashed");
  EXPECT_TRUE(nothing_left_of(*refused));
  EXPECT_EQ(refused->state(), SessionState::stopped);
  EXPECT_EQ(retrying_from(*first).size(), 1u);  // announced before the registration failed
  EXPECT_EQ(events_of_type(disk_state(), "agent_retry").size(), 1u);
  // The telemetry of a retry is absent although the announcement and the state record were made,
  // so it must not be sent before the registration succeeds.
  EXPECT_TRUE(telemetry_->of("agent.retried").empty());
  auto manager = state_->pty_manager.lock();
  // The two left are the agents added by hand. No step of the test ends them, so they are taken
  // out below under the same lock.
  EXPECT_EQ(manager->sessions().size(), 2u);
  EXPECT_FALSE(manager->get_session(refused->session_id()).has_value());
  manager->remove_session("other-agent");
  manager->remove_session("late-agent");
}

TEST_F(SessionRecovery, AtTheRealBackOffTheEndedSessionStaysListedAndTheManagerStaysFree) {
  // Changes one field of the current timings and keeps the rest. With a full second as the unit,
  // the back-off lasts long enough for the checks below to run inside it.
  auto timings = session_timings();
  timings.retry_backoff_second = 1000ms;
  set_session_timings(timings);
  write_state(task_state(StageStatus::in_progress));
  // Whether the manager could be locked from another thread while the recovery spawned.
  std::atomic<bool> free_while_spawning = false;
  on_respawn_ = [&] {
    // The lock is tried from a second thread because the question is whether the thread doing the
    // recovery holds it at this moment. The time limit makes a late answer count as not free.
    auto locked = std::async(std::launch::async, [&] { return state_->pty_manager.lock()->sessions().size(); });
    free_while_spawning = locked.wait_for(10s) == std::future_status::ready;
  };
  auto first = start(params("[ -n \"$REPLACED\" ] && exit 0; exit 1", 1), false);
  ASSERT_TRUE(first);
  // The process id is taken before the end, so that the end of the program can be watched from
  // outside while its session is still listed.
  const pid_t pid = static_cast<pid_t>(*first->launch().child_pid);
  // During the back-off: the program is over, its session still listed and the manager free.
  ASSERT_TRUE(eventually([&] { return !support::is_running(pid); }));
  EXPECT_TRUE(in_manager(first->session_id()));
  // No respawn yet shows that the check above ran during the wait and not after it.
  EXPECT_TRUE(respawned().empty());
  auto retried = replacement_of(*first);
  ASSERT_TRUE(retried);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(free_while_spawning);
  EXPECT_EQ(exits_of(*first), 0u);
  EXPECT_EQ(exits_of(*retried), 1u);
}

// Two threads append to the same state file, one through the recovery's own recording and one
// through the general update. Each append reads, changes and rewrites the whole state, so without
// a common exclusion one writer would overwrite the other's event.
TEST_F(SessionRecovery, ItsRecordsAndOtherWritersOfTheTaskStateLoseNothing) {
  write_state(task_state(StageStatus::in_progress));
  constexpr int kRounds = 150;
  // A failed ASSERT_TRUE returns from the lambda and so ends this thread's loop, not the test; the
  // joins are still reached.
  std::thread recovery([&] {
    for (int i = 0; i < kRounds; ++i)
      ASSERT_TRUE(record_recovery_event(*state_, support::kTaskId, "agent_retry", {{"retry_count", i}}));
  });
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i)
      ASSERT_TRUE(task_store::update_state_json(folder_, [&](records::StateJson& state) -> Result<void> {
        task_store::append_task_event(state, "phase_progress", {{"n", i}});
        return {};
      }));
  });
  // Both threads must be over before the state is read, or the counts could miss rounds still to
  // come.
  recovery.join();
  other.join();
  auto state = disk_state();  // parses
  // 150 events of each type, 300 in all. The types are counted apart, so a loss can be traced to
  // its writer.
  EXPECT_EQ(events_of_type(state, "agent_retry").size(), std::size_t(kRounds));
  EXPECT_EQ(events_of_type(state, "phase_progress").size(), std::size_t(kRounds));
}

}  // namespace
}  // namespace korvane::pty::testing
