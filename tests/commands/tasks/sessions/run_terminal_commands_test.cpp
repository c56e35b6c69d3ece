// start_run_terminal and suggest_run_command with real shells in real
// pseudo-terminals: reuse while the terminal lives, a fresh one after it
// ended, the working folder, throttled analytics, the cap, overlapping starts.
#include "commands/tasks/sessions/run_terminal_commands.h"

#include <latch>
#include <thread>

#include "base/base64.h"
#include "base/ids.h"
#include "platform/process.h"
#include "agents/pty/run_history.h"
#include "agents/pty/run_history_file.h"
#include "session_fixture.h"

namespace korvane::sessions::testing {
namespace {

using commands::tasks::start_run_terminal;
using commands::tasks::suggest_run_command;

// Starts run terminals for tasks on disk and checks each start from several sides: the returned
// ids, the emitted events, the manager's sessions and the processes in the terminal's folder.
// Shells print and end on their own time, so what depends on them is polled with eventually, while
// the direct effects of a start are read at once. The replay tests go through the dispatcher and
// compare a session's kept output with its live events or with a file on disk. The suggestion
// tests start no shell; they lay out project files and look at the chosen command.
class StartRunTerminal : public SessionCommandTest {};

TEST_F(StartRunTerminal, SecondStartReusesTheLiveTerminalWithoutAnotherEvent) {
  auto first = start_run_terminal(app_, *state_, kTaskId, "npm run dev");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->task_id, kTaskId);
  // A live terminal is found by task, not by command: "something else" is dropped and the answer
  // carries the first session's id. The single event below, still with "npm run dev", shows that
  // nothing was announced for it.
  auto second = start_run_terminal(app_, *state_, kTaskId, "something else");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->session_id, first->session_id);

  auto events = emitted("korvane:run-terminal-started");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0],
            (nlohmann::json{{"taskId", kTaskId}, {"sessionId", first->session_id}, {"command", "npm run dev"}}));
  EXPECT_EQ(run_session_of(kTaskId), first->session_id);
  EXPECT_EQ(sessions_of(kTaskId), 1u);
}

TEST_F(StartRunTerminal, AfterTheShellEndedANewOneStartsAndAnalyticsWaitFiveSeconds) {
  // The analytics throttle lives as long as the process, so the new ULID keeps an earlier round of
  // this test from swallowing the one record expected here.
  const auto id = add_task("task-run-again-" + new_ulid_lower());
  auto first = start_run_terminal(app_, *state_, id, "exit");
  ASSERT_TRUE(first) << first.error();
  // The reader takes the ended terminal out of the manager.
  ASSERT_TRUE(eventually([&] { return sessions_of(id) == 0; }));

  // This start has to come after the wait above. While the first session is still in the manager
  // it could be handed out again, and the ids would be equal.
  auto second = start_run_terminal(app_, *state_, id, "exit");
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(second->session_id, first->session_id);
  EXPECT_EQ(emitted("korvane:run-terminal-started").size(), 2u);
  auto tracked = telemetry_->of("worktree.run");
  // Two starts gave two events but one analytics record, because the second start falls within
  // five seconds of the first. The event is not throttled.
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0], (nlohmann::json{{"task_id", id}}));
}

TEST_F(StartRunTerminal, RunsInTheTasksOwnWorktreeOrInTheRoot) {
  const fs::path results = root_ / "results";
  fs::create_directories(results);
  // This is the one task here that gets a real git worktree; the others have at most a stored
  // path.
  const fs::path worktree = make_task_worktree("task-with-worktree");
  // A folder a stored path may name; it is never where the terminal runs.
  const fs::path elsewhere = root_ / "worktrees" / "live";
  fs::create_directories(elsewhere);
  struct Case {
    std::string task;
    std::optional<fs::path> stored;
    fs::path expected;
  };
  // The path in state.json does not pick the folder. The first task stores root_/anything and
  // still runs in its worktree; the second stores the right place, but no folder is there, so it
  // runs in the root. The last two name an existing folder, once absolute and once relative, and
  // run in the root as well.
  const Case cases[] = {
      {"task-with-worktree", root_ / "anything", worktree},
      {"task-worktree-deleted", root_ / ".korvane-worktrees" / "task-worktree-deleted", root_},
      {"task-without-worktree", std::nullopt, root_},
      {"task-stored-elsewhere", elsewhere, root_},
      {"task-stored-relative", fs::path("worktrees/live"), root_},
  };
  for (const auto& c : cases) {
    add_task(c.task, c.stored);
    const fs::path where = results / c.task;
    // The shell itself reports its folder. The target is an absolute path outside the worktree, so
    // the file lands in the same place whichever folder the shell runs in.
    auto started = start_run_terminal(app_, *state_, c.task, "pwd > '" + where.string() + "'");
    ASSERT_TRUE(started) << started.error();
    // The redirection creates the file before pwd writes to it, so an early read may find it
    // empty. Comparing the whole line with its newline keeps the poll going until the text is
    // complete.
    EXPECT_TRUE(eventually([&] { return read_text(where) == c.expected.string() + "\n"; }))
        << c.task << ": " << read_text(where);
  }
}

TEST_F(StartRunTerminal, RefusesBadTasksWithoutStartingAnything) {
  write_text(root_ / ".korvane" / "tasks" / "task-broken" / "state.json", "{not json");
  // The worktree's place holds a link to a folder of a collaborator's choosing.
  fs::create_directories(root_ / ".korvane-worktrees");
  // The link leads to the project root, a real folder that could be entered. The refusal therefore
  // comes from the link itself and not from a missing target.
  fs::create_directory_symlink(root_, root_ / ".korvane-worktrees" / "task-linked");
  add_task("task-linked", root_);
  struct Case {
    std::string task;
    std::string error_start;
  };
  // Each task fails at a different step: the form of the id, the task folder, the parsing of
  // state.json, and the check of the worktree's place.
  const Case cases[] = {
      {"Task-Upper", "Invalid task ID: Task-Upper"},
      {"task-missing", "Task directory not found: task-missing"},
      {"task-broken", "Failed to parse state.json"},
      {"task-linked", "Worktree of task task-linked refused: " + (root_ / ".korvane-worktrees/task-linked").string() +
                          " is a symbolic link"},
  };
  for (const auto& c : cases) {
    auto started = start_run_terminal(app_, *state_, c.task, "true");
    ASSERT_FALSE(started) << c.task;
    // Compares the start of the text, since the parse error goes on with details after "Failed to
    // parse state.json".
    EXPECT_TRUE(started.error().starts_with(c.error_start)) << started.error();
  }
  EXPECT_TRUE(emitted("korvane:run-terminal-started").empty());
  // Checked once after the loop, so a session left behind by any of the four refusals would show
  // here.
  EXPECT_TRUE(state_->pty_manager.lock()->sessions().empty());
}

TEST_F(StartRunTerminal, AtTheCapTheNewTerminalIsDiscardedAndItsShellKilled) {
  // A worktree of its own gives this terminal a folder where no other process works, which is what
  // makes the process check at the end meaningful.
  const fs::path worktree = make_task_worktree("task-capped");
  const auto id = add_task("task-capped", worktree);
  {
    // The block limits how long the manager's lock is held; start_run_terminal below needs the
    // manager too.
    auto manager = state_->pty_manager.lock();
    // Fills each free place with a session of another task that has no shell behind it. The loop
    // asks the manager for its limit, so the test holds for whatever cap is set.
    for (std::uint32_t n = 0; n < manager->max_sessions(); ++n)
      ASSERT_TRUE(manager->insert_session_with_limit(
          std::make_shared<pty::PtySession>("busy-" + std::to_string(n), "task-other", "implementation", nullptr)));
  }
  const auto max = std::to_string(state_->pty_manager.lock()->max_sessions());
  // The sleep is far longer than the test waits. If the folder is free of processes at the end,
  // the shell was killed and did not just finish.
  auto started = start_run_terminal(app_, *state_, id, "sleep 300");
  ASSERT_FALSE(started);
  // The count and the limit are the same number here: with a cap of 8 the text would read "8/8 PTY
  // sessions active".
  EXPECT_EQ(started.error(), "Concurrency limit reached: " + max + "/" + max + " PTY sessions active");
  EXPECT_EQ(sessions_of(id), 0u);
  EXPECT_TRUE(emitted("korvane:run-terminal-started").empty());
  // No process is left working in the terminal's folder.
  EXPECT_TRUE(eventually([&] { return platform::list_lock_holders(worktree).empty(); }));
}

TEST_F(StartRunTerminal, ALiveTerminalIsARealShellInItsFolder) {
  const fs::path worktree = make_task_worktree("task-seen");
  const auto id = add_task("task-seen", worktree);
  auto started = start_run_terminal(app_, *state_, id, "sleep 300");
  ASSERT_TRUE(started) << started.error();
  // Shows that list_lock_holders does see a shell working in the folder. Without this, the empty
  // lists expected here and in the cap test would prove nothing.
  EXPECT_TRUE(eventually([&] { return !platform::list_lock_holders(worktree).empty(); }));
  // Aborting it kills the shell and what it runs at once.
  ASSERT_TRUE(call("abort_stage", {{"sessionId", started->session_id}}).ok);
  EXPECT_TRUE(eventually([&] { return platform::list_lock_holders(worktree).empty(); }));
  // The session leaves the manager some time after its processes are gone, so this is polled as
  // well.
  EXPECT_TRUE(eventually([&] { return sessions_of(id) == 0; }));
}

TEST_F(StartRunTerminal, OverlappingStartsOfOneTaskSpawnOneTerminal) {
  constexpr int kStarts = 4;
  // Holds each thread until all four have arrived, so that the starts overlap instead of running
  // one after the other.
  std::latch ready(kStarts);
  // The vector has its full size before the threads start and each thread writes its own element,
  // so no lock is needed. A slot that was never written would fail below with "not run".
  std::vector<Result<agent_sessions::SessionStartResult>> results(kStarts, fail("not run"));
  std::vector<std::thread> threads;
  for (int n = 0; n < kStarts; ++n) {
    // n is captured by value because the loop changes it while earlier threads are still running.
    threads.emplace_back([&, n] {
      ready.arrive_and_wait();
      results[n] = start_run_terminal(app_, *state_, kTaskId, "true");
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->session_id, results[0]->session_id);
  }
  // The command "true" ends at once, but the shell that ran it stays open, so the one session is
  // still there to be counted.
  EXPECT_EQ(sessions_of(kTaskId), 1u);
  EXPECT_EQ(emitted("korvane:run-terminal-started").size(), 1u);
}

// Adds a helper that keeps two outcomes apart: nullopt for a rejected call, and an empty string
// for a call that was answered with no output.
class ReplayRunTerminal : public SessionCommandTest {
 protected:
  // The command's answer through the dispatcher, decoded; none when it was rejected.
  std::optional<std::string> replay(const std::string& session_id, const char* command = "replay_run_terminal") {
    auto reply = call(command, {{"sessionId", session_id}});
    EXPECT_TRUE(reply.handled);
    if (!reply.ok) return std::nullopt;
    // The reply is a JSON string that holds base64, so the JSON quoting has to come off before the
    // decoding.
    auto text = nlohmann::json::parse(reply.json).get<std::string>();
    return decode_base64_strict(text).value();
  }
};

TEST_F(ReplayRunTerminal, AnswersWhatTheShellPrintedInBase64) {
  // The %s keeps the echoed command line from passing as output: the echo contains "replay-%s",
  // and "replay-me" appears when printf has run. The terminal turns the newline into "\r\n", which
  // the search below expects.
  auto started = start_run_terminal(app_, *state_, kTaskId, "printf 'replay-%s\\n' me");
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(
      eventually([&] { return replay(started->session_id).value_or("").find("replay-me\r\n") != std::string::npos; }));
  // The same bytes as the live output, once the shell waits for input again.
  std::string streamed;
  // Output may still arrive between reading the events and asking for the replay. Each try
  // therefore rebuilds the streamed text from nothing and compares again, until both sides have
  // settled.
  ASSERT_TRUE(eventually([&] {
    streamed.clear();
    for (const auto& payload : emitted("pty:output"))
      if (payload["sessionId"] == started->session_id)
        streamed += decode_base64_strict(payload["data"].get<std::string>()).value();
    return replay(started->session_id) == streamed;
  }));
  // Two empty texts would be equal too, so this makes sure that the comparison was about real
  // output.
  EXPECT_NE(streamed.find("replay-me"), std::string::npos);
}

TEST_F(ReplayRunTerminal, AnswersNothingForAnAgentAnUnknownIdOrAnEndedTerminal) {
  add_session("agent-session", "implementation");
  // A known session of the wrong kind and an unknown id both get an empty answer. A missing or
  // non-string sessionId below is an error instead.
  EXPECT_EQ(replay("agent-session"), "");
  EXPECT_EQ(replay("no-such-session"), "");
  EXPECT_FALSE(call("replay_run_terminal", nlohmann::json::object()).ok);
  EXPECT_FALSE(call("replay_run_terminal", {{"sessionId", 7}}).ok);

  auto started = start_run_terminal(app_, *state_, kTaskId, "echo bye; exit");
  ASSERT_TRUE(started) << started.error();
  // Waits until the lookup no longer finds the terminal; before that, its kept output could still
  // be answered.
  ASSERT_TRUE(eventually([&] { return !run_session_of(kTaskId); }));
  EXPECT_EQ(replay(started->session_id), "");  // the history went with the session
}

// A pane opened after its agent started (a reload, a second window) asks for the
// agent's kept output; each replay answers only its own kind of session.
TEST_F(ReplayRunTerminal, AnAgentsKeptOutputIsAnsweredByTheAgentReplayOnly) {
  add_session("agent-session", "scope");
  // The added session has no shell that could print, so its history is attached and filled by
  // hand. sessions_.back() is the session added just above.
  sessions_.back()->set_run_history(std::make_shared<pty::RunHistory>());
  sessions_.back()->run_history()->append("the agent's first screen\r\n");
  EXPECT_EQ(replay("agent-session", "replay_agent_terminal"), "the agent's first screen\r\n");
  EXPECT_EQ(replay("agent-session"), "");
  EXPECT_EQ(replay("no-such-session", "replay_agent_terminal"), "");
  EXPECT_FALSE(call("replay_agent_terminal", nlohmann::json::object()).ok);

  auto started = start_run_terminal(app_, *state_, kTaskId, "printf 'run-%s\\n' out");
  ASSERT_TRUE(started) << started.error();
  // Waits for the text first, so that the empty agent replay below is due to the kind of session
  // and not to a terminal that has printed nothing yet.
  ASSERT_TRUE(
      eventually([&] { return replay(started->session_id).value_or("").find("run-out") != std::string::npos; }));
  EXPECT_EQ(replay(started->session_id, "replay_agent_terminal"), "");
}

// After a restart of the app no session is known: a finished stage's pane is
// answered from the file its agent left; a session still known answers from memory.
TEST_F(ReplayRunTerminal, AnAgentOfAnEarlierStartIsAnsweredFromItsFile) {
  // No session is added under this id, which is the situation after a restart: the file is all
  // there is.
  ASSERT_TRUE(pty::write_kept_history(root_, "earlier-agent", "printed before the restart\r\n", DiskFlush::skip));
  EXPECT_EQ(replay("earlier-agent", "replay_agent_terminal"), "printed before the restart\r\n");
  EXPECT_EQ(replay("earlier-agent"), "") << "a run terminal never reads an agent's file";

  add_session("agent-session", "scope");
  sessions_.back()->set_run_history(std::make_shared<pty::RunHistory>());
  sessions_.back()->run_history()->append("the live screen");
  // Memory and file hold different texts on purpose, so the answer tells which of the two was
  // read.
  ASSERT_TRUE(pty::write_kept_history(root_, "agent-session", "an older write", DiskFlush::skip));
  EXPECT_EQ(replay("agent-session", "replay_agent_terminal"), "the live screen");
}

TEST_F(ReplayRunTerminal, TheEndOfARunTerminalWritesNoTaskState) {
  const std::string before = read_text(root_ / ".korvane" / "tasks" / kTaskId / "state.json");
  auto started = start_run_terminal(app_, *state_, kTaskId, "exit 3");
  ASSERT_TRUE(started) << started.error();
  std::optional<nlohmann::json> ended;
  // Waits for the exit event and for the session to leave the lookup, so the state file is
  // compared after the end and not in the middle of it.
  ASSERT_TRUE(eventually([&] {
    for (const auto& payload : emitted("pty:exit"))
      if (payload["sessionId"] == started->session_id) ended = payload;
    return ended.has_value() && !run_session_of(kTaskId);
  }));
  EXPECT_EQ((*ended)["stage"], "run");
  EXPECT_EQ((*ended)["exitCode"], 3);
  EXPECT_EQ(read_text(root_ / ".korvane" / "tasks" / kTaskId / "state.json"), before);
}

class SuggestRunCommand : public SessionCommandTest {};

TEST_F(SuggestRunCommand, InspectsTheLiveWorktreeElseTheRoot) {
  // The root answers "make run" and the worktrees below hold a Cargo.toml, so each suggestion
  // reveals which folder was inspected.
  write_text(root_ / "Makefile", "build:\n\tcc main.c\nrun:\n\t./a.out\n");
  const fs::path worktree = make_task_worktree("task-rust");
  write_text(worktree / "Cargo.toml", "[package]\nname = \"x\"\n");
  // The stored path does not exist and differs from the worktree's real place. The expected "cargo
  // run" can come from the real place alone.
  add_task("task-rust", root_ / "worktrees" / "stored");
  add_task("task-gone", root_ / "worktrees" / "gone");
  // A refused worktree is no error here either: the root is inspected.
  const fs::path other_branch = make_task_worktree("task-other-branch");
  write_text(other_branch / "Cargo.toml", "[package]\nname = \"x\"\n");
  // The folder is where the task's worktree belongs, but it is no longer on
  // feature/task-other-branch. Its Cargo.toml must not count, so the answer falls back to the
  // root's "make run".
  git(other_branch, {"checkout", "-q", "-b", "not-the-task-branch"});
  add_task("task-other-branch", other_branch);
  // Unreadable task state stops start_run_terminal, but a suggestion is still given from the root.
  write_text(root_ / ".korvane" / "tasks" / "task-broken" / "state.json", "{not json");
  struct Case {
    std::string task;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"task-rust", "cargo run"},  {"task-gone", "make run"},      {"task-other-branch", "make run"},
      {"task-broken", "make run"}, {"task-no-folder", "make run"},
  };
  for (const auto& c : cases) {
    auto suggested = suggest_run_command(*state_, c.task);
    ASSERT_TRUE(suggested) << c.task << ": " << suggested.error();
    EXPECT_EQ(*suggested, c.expected) << c.task;
  }
}

TEST_F(SuggestRunCommand, OnlyABadIdOrNoProjectFails) {
  auto bad = suggest_run_command(*state_, "bad id");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Invalid task ID: bad id");
  // The id used next is well formed, so the error comes from the closed project and not from the
  // check of the id.
  ASSERT_TRUE(state_->clear_repo_path());
  auto closed = suggest_run_command(*state_, "task-any");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), state::kNoRepositoryPath);
  // Nothing to suggest is an answer, not an error.
  ASSERT_TRUE(state_->set_repo_path(root_));
  // The root has no project file to go by in this test, so the call succeeds with an empty
  // optional.
  EXPECT_EQ(suggest_run_command(*state_, kTaskId).value(), std::nullopt);
}

}  // namespace
}  // namespace korvane::sessions::testing
