// The reader of real sessions: output reaches the front end byte for byte as
// it is written (split UTF-8, large bursts), a process left holding the
// terminal does not keep the session open, every end is classified, reported
// and recorded, and nothing of a session's tree runs once it has ended.
#include "agents/pty/session_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/time_text.h"
#include "live_session.h"
#include "agents/pty/run_history.h"
#include "agents/pty/run_history_file.h"
#include "agents/pty/session_lookup.h"
#include "agents/pty/timeout_watchdog.h"
#include "task_states.h"

namespace korvane::pty::testing {
namespace {

namespace fs = std::filesystem;
using records::StageStatus;
using support::eventually;
using support::is_running;
using support::pid_from_file;

// An event that counts as completion for every session started before the year 2999.
nlohmann::json completion(std::string type) {
  return {{"type", std::move(type)}, {"timestamp", "2999-01-01T00:00:00Z"}};
}

class SessionReader : public LiveSessionTest {};

TEST_F(SessionReader, OutputArrivesByteForByteAsWrittenThenTheEndIsReported) {
  write_state(task_state(StageStatus::in_progress));
  // Half a euro sign, a pause, its other half, then a burst much larger than one read.
  auto [session, terminal] =
      spawn("printf '\\342\\202'; sleep 0.3; printf '\\254 done\\n'; head -c 300000 /dev/zero | tr '\\0' x; echo end");
  ASSERT_TRUE(session);
  const std::string id = session->session_id();
  session->last_output_time()->store(0);
  auto ended = exit_of(id);
  ASSERT_TRUE(ended);

  const auto chunks = chunks_of(id);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.front(), "\xe2\x82");  // sent unchanged, the rest follows in the next event
  for (const auto& chunk : chunks) EXPECT_LE(chunk.size(), 4096u);
  EXPECT_EQ(output_of(id), "\xe2\x82\xac done\n" + std::string(300000, 'x') + "end\n");
  EXPECT_NE(session->last_output_time()->load(), 0);

  // The exit is the session's last event, in its declared key order.
  std::vector<std::string> events;
  for (const auto& emit : shell_->emits())
    if (emit.payload_json.find("\"" + id + "\"") != std::string::npos) events.push_back(emit.event);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "pty:exit");
  EXPECT_EQ(std::count(events.begin(), events.end(), "pty:exit"), 1);
  bool raw_exit_seen = false;
  for (const auto& emit : shell_->emits())
    if (emit.event == "pty:exit")
      raw_exit_seen = raw_exit_seen || emit.payload_json == R"({"sessionId":")" + id + R"(","exitCode":0,"taskId":")" +
                                                                std::string(support::kTaskId) +
                                                                R"(","stage":"implementation","reason":"completed"})";
  EXPECT_TRUE(raw_exit_seen);

  EXPECT_TRUE(eventually([&] { return !in_manager(id); }));
  auto tracked = telemetry_->of("agent.exit");
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0]["exit_reason"], "completed");
  EXPECT_EQ(tracked[0]["session_id"], id);
  EXPECT_TRUE(tracked[0]["duration_seconds"].is_number_integer());
  // A clean exit leaves the stage as it was and records the exit.
  auto after = disk_state();
  EXPECT_EQ((*after.stages)["implementation"].status, StageStatus::in_progress);
  ASSERT_FALSE(after.events.empty());
  EXPECT_EQ(after.events.back()["type"], "agent_exited");
  EXPECT_EQ(after.events.back()["session_id"], id);
  EXPECT_EQ(after.events.back()["exit_code"], 0);
  EXPECT_EQ(after.events.back()["timed_out"], false);
}

TEST_F(SessionReader, AProcessLeftHoldingTheTerminalDoesNotKeepTheSessionOpen) {
  // A dev server started with & keeps the slave side open after the program ends.
  auto [session, terminal] = spawn("(trap '' HUP; exec sleep 300) & echo $! > \"$DIR/server\"; echo started; exit 4");
  ASSERT_TRUE(session);
  const pid_t server = pid_from_file(root_ / "server");
  ASSERT_GT(server, 0);
  auto ended = exit_of(session->session_id());
  ASSERT_TRUE(ended) << "no pty:exit while a background process holds the terminal";
  EXPECT_EQ((*ended)["exitCode"], 4);
  EXPECT_EQ((*ended)["reason"], "crashed");
  EXPECT_EQ(output_of(session->session_id()), "started\n");
  EXPECT_TRUE(eventually([&] { return !is_running(server); }));  // it dies with the session
}

TEST_F(SessionReader, EveryEndIsClassifiedAndACrashFailsTheStageInProgress) {
  struct Case {
    const char* name;
    std::string script;
    StageStatus status;
    std::vector<nlohmann::json> events;
    bool stop;
    std::uint32_t exit_code;
    const char* reason;
    StageStatus status_after;
    // A program that obeys the stop gets a grace no loaded machine outlasts: its
    // own end, never the kill after the grace, must be what stops it.
    std::chrono::milliseconds stop_grace = 200ms;
    // The application's quit stops it: alone, or after the builder's own stop.
    enum Quit { no_quit, by_quit, quit_after_stop } quit = no_quit;
  };
  // Stop cases say "ready" once their traps are set, so the stop never comes first.
  const std::string stubborn = "trap '' TERM; echo > \"$DIR/ready\"; while :; do sleep 0.05; done";
  const Case cases[] = {
      {"clean exit", "exit 0", StageStatus::in_progress, {}, false, 0, "completed", StageStatus::in_progress},
      {"signal death", "kill -SEGV $$", StageStatus::in_progress, {}, false, 139, "crashed", StageStatus::failed},
      {"crash of an approved stage", "exit 2", StageStatus::approved, {}, false, 2, "crashed", StageStatus::approved},
      {"stop that the program ignores",
       stubborn,
       StageStatus::in_progress,
       {},
       true,
       137,
       "aborted",
       StageStatus::in_progress},
      {"stop the program obeys",
       "echo > \"$DIR/ready\"; while :; do sleep 0.05; done",
       StageStatus::in_progress,
       {},
       true,
       143,
       "aborted",
       StageStatus::in_progress,
       std::chrono::minutes(1)},
      {"work complete, then a non-zero exit",
       "exit 1",
       StageStatus::awaiting_approval,
       {completion("stage_work_complete")},
       false,
       1,
       "completed",
       StageStatus::awaiting_approval},
      {"work complete, then a stop",
       stubborn,
       StageStatus::in_progress,
       {completion("stage_work_complete")},
       true,
       137,
       "completed",
       StageStatus::in_progress},
      // An earlier phase completed, then the agent crashed and failed its stage: a failure.
      {"phase complete, then a crash",
       "exit 1",
       StageStatus::in_progress,
       {completion("phase_complete")},
       false,
       1,
       "crashed",
       StageStatus::failed},
      // The quit's stop is recorded as such; the builder's stays the builder's when the quit follows it.
      {"stop at the quit",
       stubborn,
       StageStatus::in_progress,
       {},
       true,
       137,
       "aborted",
       StageStatus::in_progress,
       200ms,
       Case::by_quit},
      {"stop by the builder, then the quit",
       stubborn,
       StageStatus::in_progress,
       {},
       true,
       137,
       "aborted",
       StageStatus::in_progress,
       200ms,
       Case::quit_after_stop},
      {"an old completion does not count",
       "exit 1",
       StageStatus::in_progress,
       {{{"type", "phase_complete"}, {"timestamp", "2020-01-01T00:00:00Z"}}},
       false,
       1,
       "crashed",
       StageStatus::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_state(task_state(c.status, c.events));
    SessionTimings timings = session_timings();
    timings.agent_stop_grace = c.stop_grace;
    set_session_timings(timings);
    auto [session, terminal] = spawn(c.script);
    ASSERT_TRUE(session);
    if (c.stop) {
      ASSERT_TRUE(eventually([&] { return fs::exists(root_ / "ready"); }));
      if (c.quit == Case::by_quit)
        stop_session_for_exit(*session);
      else
        stop_session(*session);
      if (c.quit == Case::quit_after_stop) stop_session_for_exit(*session);
    }
    auto ended = exit_of(session->session_id());
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["exitCode"], c.exit_code);
    EXPECT_EQ((*ended)["reason"], c.reason);
    ASSERT_TRUE(eventually([&] { return !in_manager(session->session_id()); }));
    auto after = disk_state();
    EXPECT_EQ((*after.stages)["implementation"].status, c.status_after);
    EXPECT_EQ(after.events.back()["type"], "agent_exited");
    EXPECT_EQ(after.events.back()["exit_code"], c.exit_code);
    EXPECT_EQ(after.events.back()["reason"], c.reason) << "the record tells the end as the exit event does";
    EXPECT_EQ(after.events.back().value("ended_with_app", false), c.quit == Case::by_quit);
    EXPECT_TRUE(nothing_left_of(*session));
    fs::remove(root_ / "ready");
  }
}

// A page opened after an agent ended (a reload) still shows what it printed; a run
// terminal's output goes with its session.
TEST_F(SessionReader, AnEndedAgentsOutputIsKeptAndARunTerminalsIsNot) {
  write_state(task_state(StageStatus::in_progress));
  // Each waits for its history to be given before it prints and ends.
  auto with_history = [&](const char* word, std::string stage, SessionLaunch launch) {
    auto history = std::make_shared<RunHistory>();
    const std::string go = std::string(word) + "-go";
    auto spawned = spawn("while [ ! -f \"$DIR/" + go + "\" ]; do sleep 0.05; done; echo " + word + "-said-this", stage,
                         std::move(launch), [&](SessionReaderContext& context) { context.run_history = history; });
    if (spawned.session) spawned.session->set_run_history(history);
    support::write_text(root_ / go, "");
    return spawned.session;
  };
  auto agent = with_history("the-agent", "release", {});
  auto run = with_history("the-run", "run", {.launch_mode = "run", .run_command = "x"});
  ASSERT_TRUE(agent && run);
  for (const auto& id : {agent->session_id(), run->session_id()}) {
    ASSERT_TRUE(exit_of(id));
    ASSERT_TRUE(eventually([&] { return !in_manager(id); }));
  }
  auto manager = state_->pty_manager.lock();
  auto kept = manager->ended_history(agent->session_id());
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept->contents().find("the-agent-said-this"), std::string::npos);
  EXPECT_EQ(manager->ended_history(run->session_id()), nullptr);
}

// After the app starts again a finished stage's terminal, and a chat's pane, show what
// their agent printed, from the file the session left; a run terminal and a utility
// agent (which has no pane) leave none.
TEST_F(SessionReader, AStageOrChatAgentLeavesItsOutputOnDiskAndOtherSessionsDoNot) {
  write_state(task_state(StageStatus::in_progress));
  auto spawned = [&](std::string script, std::string stage, SessionLaunch launch) {
    return spawn(script, std::move(stage), std::move(launch), {}, std::make_shared<RunHistory>()).session;
  };
  // Its first line is on disk at once; its last comes within the interval and is written at the end.
  auto agent = spawned("echo the-agent-first; while [ ! -f \"$DIR/go\" ]; do sleep 0.05; done; echo the-agent-last",
                       "release", {});
  auto chat = spawned("echo the-chat-said-this", "chat", {});
  auto run = spawned("echo the-run-said-this", "run", {.launch_mode = "run", .run_command = "x"});
  auto utility = spawned("echo the-groomer-said-this", "backlog-groomer", {});
  ASSERT_TRUE(agent && run && chat && utility);
  ASSERT_TRUE(eventually(
      [&] { return read_kept_history(root_, agent->session_id()).find("the-agent-first") != std::string::npos; }));
  support::write_text(root_ / "go", "");
  for (const auto& id : {agent->session_id(), chat->session_id(), run->session_id(), utility->session_id()}) {
    ASSERT_TRUE(exit_of(id));
    ASSERT_TRUE(eventually([&] { return !in_manager(id); }));
  }
  EXPECT_NE(read_kept_history(root_, agent->session_id()).find("the-agent-last"), std::string::npos);
  EXPECT_NE(read_kept_history(root_, chat->session_id()).find("the-chat-said-this"), std::string::npos);
  for (const auto& id : {run->session_id(), utility->session_id()})
    EXPECT_FALSE(fs::exists(*kept_history_path(root_, id))) << id;
}

TEST_F(SessionReader, TheRunTerminalsEndNeverTouchesTheTaskState) {
  write_state(task_state(StageStatus::in_progress));
  const std::string before = support::read_text(folder_ / "state.json");
  auto [session, terminal] = spawn("exit 5", "run", {.launch_mode = "run", .run_command = "exit 5"});
  ASSERT_TRUE(session);
  auto ended = exit_of(session->session_id());
  ASSERT_TRUE(ended);
  EXPECT_EQ((*ended)["stage"], "run");
  EXPECT_EQ((*ended)["reason"], "crashed");
  ASSERT_TRUE(eventually([&] { return !in_manager(session->session_id()); }));
  EXPECT_EQ(support::read_text(folder_ / "state.json"), before);
  EXPECT_EQ(telemetry_->of("agent.exit").at(0)["stage"], "run");
}

TEST_F(SessionReader, WithoutAnOpenProjectTheEndFollowsTheFlagsAndWritesNothing) {
  write_state(task_state(StageStatus::in_progress, {completion("stage_work_complete")}));
  const std::string before = support::read_text(folder_ / "state.json");
  ASSERT_TRUE(state_->clear_repo_path());
  auto [session, terminal] = spawn("exit 3");
  ASSERT_TRUE(session);
  auto ended = exit_of(session->session_id());
  ASSERT_TRUE(ended);
  EXPECT_EQ((*ended)["reason"], "crashed");  // the completion event is not seen
  EXPECT_EQ(support::read_text(folder_ / "state.json"), before);
}

TEST_F(SessionReader, APhantomResumeIsSeenAcrossReadsAndOfferedToTheRecovery) {
  std::optional<EndedSession> offered;
  auto [session, terminal] =
      spawn("printf 'Error: No Conversation found with sess'; sleep 0.3; printf 'ion ID: 1234\\n'; exit 1",
            "implementation", {}, [&](SessionReaderContext& context) {
              context.scan_for_phantom_resume = true;
              context.recover = [&offered](const EndedSession& ended) {
                offered = ended;
                return false;
              };
            });
  ASSERT_TRUE(session);
  auto ended = exit_of(session->session_id());
  ASSERT_TRUE(ended);
  ASSERT_TRUE(offered);
  EXPECT_TRUE(offered->phantom_seen);
  EXPECT_EQ(offered->exit_code, 1u);
  EXPECT_FALSE(offered->was_killed);
}

TEST_F(SessionReader, ASessionReplacedByItsRecoveryReportsNothing) {
  auto [session, terminal] = spawn("exit 1", "implementation", {}, [&](SessionReaderContext& context) {
    context.recover = [this, id = context.session_id](const EndedSession&) {
      state_->pty_manager.lock()->remove_session(id);
      return true;
    };
  });
  ASSERT_TRUE(session);
  ASSERT_TRUE(eventually([&] { return !in_manager(session->session_id()); }));
  EXPECT_TRUE(nothing_left_of(*session));
  EXPECT_TRUE(emitted("pty:exit").empty());
  EXPECT_TRUE(telemetry_->of("agent.exit").empty());
}

TEST_F(SessionReader, TheWatchdogStopsAnAgentThatMakesNoProgressEvenWhileItPrints) {
  write_state(task_state(StageStatus::in_progress));
  // Output alone is no progress; the program ignores the request to end.
  auto [session, terminal] = spawn("trap '' TERM; while :; do echo busy; sleep 0.05; done");
  ASSERT_TRUE(session);
  // The first line comes after the trap is set.
  ASSERT_TRUE(eventually([&] { return output_of(session->session_id()).find("busy") != std::string::npos; }));
  ASSERT_TRUE(start_timeout_watchdog(watchdog_context_of(*session, 1)));
  auto ended = exit_of(session->session_id());
  ASSERT_TRUE(ended);
  EXPECT_TRUE(session->timed_out_flag()->load());
  EXPECT_EQ((*ended)["reason"], "timedOut");
  EXPECT_EQ((*ended)["exitCode"], 137);
  auto after = disk_state();
  EXPECT_EQ(after.events.back()["timed_out"], true);
  // The agent did not end by itself: its stage in progress has failed.
  EXPECT_EQ((*after.stages)["implementation"].status, StageStatus::failed);
}

TEST_F(SessionReader, TeardownBeforeAWorktreeIsRemovedWaitsForTheWholeTree) {
  auto [session, terminal] = spawn("(trap '' TERM HUP; exec sleep 300) & echo $! > \"$DIR/child\"; trap '' TERM; wait");
  ASSERT_TRUE(session);
  const pid_t child = pid_from_file(root_ / "child");
  ASSERT_GT(child, 0);
  ASSERT_TRUE(state_->teardown_task_sessions(support::kTaskId));
  // Synchronous: everything has ended when the teardown returns.
  EXPECT_FALSE(is_running(child));
  EXPECT_TRUE(support::running_in_session(terminal->pid()).empty());
  EXPECT_FALSE(in_manager(session->session_id()));
  EXPECT_EQ(session->state(), SessionState::stopped);
}

}  // namespace
}  // namespace korvane::pty::testing
