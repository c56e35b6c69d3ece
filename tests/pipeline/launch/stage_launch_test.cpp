// Stage launches with the stand-in agent CLI in a real repository: the checks
// that refuse a launch and leave the task alone, the scope reset, reuse of a
// live session, the session cap, and what a launch starts the agent with and
// records once it runs.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/launch/stage_launch_record.h"
#include "agents/sessions/session_limits.h"
#include "launch_fixture.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "git/presence/presence_heartbeat.h"
#include "records/task_id/task_id.h"
#include "agents/session_ledger/session_ledger.h"
#include "pipeline/stage_prompt/stage_prompt.h"
#include "store/task_store/state_file.h"

namespace korvane::agent_launch::testing {
namespace {

// Expects a record whose argv is an array of strings; get() throws on another element type.
std::vector<std::string> argv_of(const json& record) { return record["argv"].get<std::vector<std::string>>(); }

// The value after `flag` on the recorded command line; none without the flag.
std::optional<std::string> flag_value(const json& record, std::string_view flag) {
  // The first occurrence counts. `--model opus` gives "opus"; a flag that is the last word has no
  // value and gives none, just like an absent one.
  const auto argv = argv_of(record);
  const auto found = std::find(argv.begin(), argv.end(), flag);
  if (found == argv.end() || found + 1 == argv.end()) return std::nullopt;
  return *(found + 1);
}

// The task's "stage_agent_started" event; the terminal manager may log more after it.
json started_event(const records::StateJson& state) {
  // Walks from the newest event back, so after several launches the latest start is returned.
  // Without one the result is a JSON null, which is why callers check is_object() before they read
  // fields.
  for (auto event = state.events.rbegin(); event != state.events.rend(); ++event)
    if (event->value("type", "") == "stage_agent_started") return *event;
  return nullptr;
}

// Whether the thread sleeps in the kernel (a lock wait): the state letter after
// the name in /proc/self/task/<tid>/stat.
bool thread_sleeps(pid_t tid) {
  // The thread name stands in parentheses and may itself hold spaces or a ")", so the search
  // starts from the last one. In "12 (a) b) S 1" the state is two characters after the second ")".
  // If the thread has ended, the file can't be read, the text is empty and the answer is false.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

// Unlike flag_value, this is also true for a flag that ends the command line, so it suits switches
// that take no value.
bool has_flag(const json& record, std::string_view flag) {
  const auto argv = argv_of(record);
  return std::find(argv.begin(), argv.end(), flag) != argv.end();
}

TEST_F(LaunchTest, ARefusedLaunchNamesWhyAndLeavesTheTaskAlone) {
  auto state = task_state("implementation");
  records::WorkflowClassification workflow;
  workflow.tier = "standard";
  workflow.template_name = "feature";
  workflow.stages = {"scope", "architecture", "implementation"};
  workflow.classified_by = "scope-agent";
  state.workflow = workflow;
  write_state(state);
  // The raw text is kept, not the parsed state, so even a rewrite with equal content but another
  // layout or timestamp would show.
  const std::string before = disk_text();

  struct Case {
    std::string task_id;
    std::string stage;
    std::optional<std::string> resume;
    std::string error;
  };
  // The stage name is case-sensitive, and an empty resume id is refused as invalid: it does not
  // mean the same as nullopt, which asks for no resume. The 129-character id is refused although
  // each character in it is a plain letter.
  const std::vector<Case> cases = {
      {"../escape", "implementation", std::nullopt, validate_task_id("../escape").error()},
      {std::string(kTask), "Implementation", std::nullopt,
       "Unknown stage: Implementation. Valid stages: scope, design, architecture, implementation, review, release"},
      {"task-absent-zz99", "implementation", std::nullopt, "Task directory not found: task-absent-zz99"},
      {std::string(kTask), "review", std::nullopt, "Task task-login-ab12 is in implementation stage, expected review"},
      {std::string(kTask), "implementation", "../../elsewhere", std::string(kInvalidResumeSessionId)},
      {std::string(kTask), "implementation", std::string(129, 'a'), std::string(kInvalidResumeSessionId)},
      {std::string(kTask), "implementation", "", std::string(kInvalidResumeSessionId)},
  };
  for (const Case& c : cases) {
    // Called directly because the cases vary the task id and the resume id, while launch() is
    // given a stage and a mode.
    auto refused = start_stage_agent_core(app_, *state_, c.task_id, c.stage, std::nullopt, c.resume);
    ASSERT_FALSE(refused) << c.task_id << "/" << c.stage;
    EXPECT_EQ(refused.error(), c.error);
  }
  EXPECT_EQ(disk_text(), before);
  // A stage outside the task's workflow, with the stages in their stored order.
  state.stage = "design";
  // The task itself moves to design, so the refusal can't be the stage mismatch from the table:
  // only the workflow's stage list stands in the way.
  write_state(state);
  const std::string design = disk_text();
  auto outside = launch("design");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "Stage design is not in the task's workflow stages: scope, architecture, implementation");
  EXPECT_EQ(disk_text(), design);
  // Checked once for all refusals above: none of them got as far as creating a worktree or a
  // session.
  EXPECT_FALSE(fs::exists(repo_ / ".korvane-worktrees"));
  EXPECT_EQ(live_sessions(), 0u);
}

TEST_F(LaunchTest, AFreshScopePassForgetsTheClassificationAndContinueKeepsIt) {
  auto state = task_state("scope");
  records::WorkflowClassification workflow;
  workflow.tier = "light";
  workflow.template_name = "fix";
  workflow.stages = {"scope", "implementation", "review", "release"};
  workflow.classified_by = "scope-agent";
  state.workflow = workflow;
  state.needs_architecture = false;
  state.needs_design = false;
  write_state(state);

  // "continue" goes first, while the classification is still there to be kept; the fresh pass
  // afterwards clears it.
  auto continued = launch("scope", "continue");
  ASSERT_TRUE(continued) << continued.error();
  auto kept = disk_state();
  EXPECT_EQ(kept.workflow, workflow);
  EXPECT_EQ(kept.needs_architecture, false);
  EXPECT_EQ(kept.needs_design, false);

  // A live scope agent would be returned as it is, and no fresh pass would begin, so the session
  // has to be stopped before the second launch.
  state_->stop_task_sessions(kTask).value();
  auto fresh = launch("scope");
  ASSERT_TRUE(fresh) << fresh.error();
  auto reset = disk_state();
  // The workflow is an optional, so this checks that no classification is stored at all, not that
  // it is blank.
  EXPECT_FALSE(reset.workflow);
  EXPECT_FALSE(reset.needs_architecture);
  EXPECT_FALSE(reset.needs_design);
}

TEST_F(LaunchTest, StartingAStageTwiceReturnsTheSameSessionAndKeepsItsPresence) {
  write_state(task_state("implementation"));
  *state_->presence.lock() = presence::spawn_presence_heartbeat(repo_, presence::local_builder_default());
  // The pointer is borrowed: state_->presence still owns the service, and it must not be used
  // after stop_presence. The lock is a temporary that ends with this statement, so the launches
  // below can take it themselves.
  auto* heartbeat = dynamic_cast<presence::HeartbeatService*>(state_->presence.lock()->get());
  // dynamic_cast gives null if the installed presence is of another type.
  ASSERT_NE(heartbeat, nullptr);

  auto first = launch("implementation");
  ASSERT_TRUE(first) << first.error();
  auto second = launch("implementation");
  ASSERT_TRUE(second) << second.error();
  // Compares the whole answers, not just the session ids.
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->task_id, kTask);
  EXPECT_EQ(live_sessions(), 1u);
  // The reuse must not add a second ledger entry for the same agent.
  EXPECT_EQ(session_ledger::load_session_ledger(repo_).value().size(), 1u);
  // The reuse went through the stop of other stages, which drops the entry, and put it back.
  EXPECT_EQ(
      heartbeat->active_tasks(),
      (std::vector<presence::ActiveTask>{{std::string(kTask), "implementation", records::ActivityStatus::running}}));
  // Two launches but one announcement: returning a live session is not a start.
  EXPECT_EQ(emitted("korvane:stage-started").size(), 1u);
  presence::stop_presence(*state_);
}

TEST_F(LaunchTest, ALaunchOfAnotherStageStopsTheFirstAgent) {
  write_state(task_state("scope"));
  auto scope = launch("scope");
  ASSERT_TRUE(scope) << scope.error();
  // Read back from disk, so the new state keeps what the first launch recorded. The stage is then
  // advanced by hand, since a launch is refused when the task is in another stage.
  auto state = disk_state();
  state.stage = "architecture";
  write_state(state);
  auto architecture = launch("architecture");
  ASSERT_TRUE(architecture) << architecture.error();
  EXPECT_NE(scope->session_id, architecture->session_id);
  // A stopped session may already have been dropped, in which case session() gives null; that
  // counts as stopped too.
  EXPECT_EQ(session(scope->session_id) ? session(scope->session_id)->state() : pty::SessionState::stopped,
            pty::SessionState::stopped);
}

// Unlike a repeated start of a stage, "approve_initial" must not be answered with the live first
// pass. It stops that agent and starts a new conversation, while a second "approve_initial" finds
// the full pass running and returns it.
TEST_F(LaunchTest, ApproveInitialReplacesTheFirstPassAndNeverRunsBesideIt) {
  write_state(task_state("scope"));
  auto first_pass = launch("scope");
  ASSERT_TRUE(first_pass) << first_pass.error();
  ASSERT_NE(session(first_pass->session_id), nullptr);
  // The pid is read before the second launch, because the session object may be gone afterwards.
  const auto first_leader = session(first_pass->session_id)->launch().child_pid;
  auto full_pass = launch("scope", "approve_initial");
  ASSERT_TRUE(full_pass) << full_pass.error();
  EXPECT_NE(full_pass->session_id, first_pass->session_id) << "the full pass is a conversation of its own";
  EXPECT_EQ(session(first_pass->session_id) ? session(first_pass->session_id)->state() : pty::SessionState::stopped,
            pty::SessionState::stopped);
  EXPECT_EQ(live_sessions(), 1u);
  // Checked before the optional is dereferenced in the poll below.
  ASSERT_TRUE(first_leader);
  // Polled, since processes may take a moment to exit after the stop. The lookup covers what runs
  // in the leader's session, so a child left behind by the agent fails the test as well.
  EXPECT_TRUE(support::eventually([&] {
    return support::running_in_session(static_cast<pid_t>(*first_leader)).empty();
  })) << "the first pass's agent is gone";

  // A repeated approval, and any later launch of the stage, answer the full pass.
  auto again = launch("scope", "approve_initial");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->session_id, full_pass->session_id);
  // Includes no mode at all, which must not begin a fresh first pass while the full pass is alive.
  for (const auto& mode : std::vector<std::optional<std::string>>{std::nullopt, "continue", "autonomous"}) {
    auto later = launch("scope", mode);
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->session_id, full_pass->session_id) << mode.value_or("start");
  }
  EXPECT_EQ(live_sessions(), 1u);
  // Six launches succeed here, but only the first pass and the full pass start an agent.
  EXPECT_EQ(emitted("korvane:stage-started").size(), 2u);
}

TEST_F(LaunchTest, ALiveAgentOfTheStageIsAnsweredWhateverTheModeAndAStoppedOneIsReplaced) {
  write_state(task_state("implementation"));
  auto first = launch("implementation");
  ASSERT_TRUE(first) << first.error();
  // The first launch had no mode, so none of these matches it literally; the empty string is
  // accepted here as well.
  for (const auto& mode : std::vector<std::optional<std::string>>{"continue", "autonomous", "start", ""}) {
    auto again = launch("implementation", mode);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->session_id, first->session_id) << mode.value_or("start");
  }
  EXPECT_EQ(live_sessions(), 1u);

  // After a phase approval the pipeline stops the agent, then starts the next phase in "continue".
  ASSERT_TRUE(state_->stop_task_sessions(kTask));
  // "continue" carries on the stage, not the old session: once that one has stopped, the launch
  // needs a new session id.
  auto next_phase = launch("implementation", "continue");
  ASSERT_TRUE(next_phase) << next_phase.error();
  EXPECT_NE(next_phase->session_id, first->session_id);
  EXPECT_EQ(live_sessions(), 1u);
}

TEST_F(LaunchTest, TheSessionCapCountsEveryLiveSessionAndTheConfigurationSetsIt) {
  write_state(task_state("implementation"));
  // Without the section the retry limit falls back to 2.
  EXPECT_EQ(agent_sessions::max_agent_retries(*state_), 2u);  // no concurrency section

  // The file changes while the application state stays the same object, so the limits have to be
  // read from the current configuration. Zero means no sessions, not an unlimited number: the
  // launch is refused at 0/0.
  write(".korvane/config.yaml", config_text("  concurrency:\n    max_processes: 0\n"));
  EXPECT_EQ(agent_sessions::max_concurrent_sessions(*state_), 0u);
  auto none_allowed = launch("implementation");
  ASSERT_FALSE(none_allowed);
  EXPECT_EQ(none_allowed.error(),
            "Concurrency limit reached: 0/0 sessions active. Wait for a session to complete or abort one first.");

  // The task's run terminal takes the one slot.
  write(".korvane/config.yaml", config_text("  concurrency:\n    max_processes: 1\n    max_retries: 5\n"));
  EXPECT_EQ(agent_sessions::max_agent_retries(*state_), 5u);
  // This session is of kind "run", not a stage agent, yet it fills the single slot: 1 live session
  // against a cap of 1 refuses the launch.
  add_session("run-1", "run", kTask);
  auto full = launch("implementation");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(),
            "Concurrency limit reached: 1/1 sessions active. Wait for a session to complete or abort one first.");
  EXPECT_EQ(live_sessions(), 1u);
  // A refusal at the cap must leave no start event behind, or the task would show an agent that
  // never ran.
  const auto types = event_types(disk_state());
  EXPECT_EQ(std::count(types.begin(), types.end(), "stage_agent_started"), 0);
}

TEST_F(LaunchTest, TheAgentStartsInTheTaskWorktreeWithItsPolicyAndTheLaunchIsRecorded) {
  auto state = task_state("implementation");
  state.gate_policies = records::TextMap{{"implementation", "auto"}};
  write_state(state);
  record_into(root_ / "implementer.json");

  auto started = launch("implementation");
  ASSERT_TRUE(started) << started.error();
  const json record = recorded(root_ / "implementer.json");
  // The agent must run in the task's own worktree, not in the main checkout at repo_.
  const fs::path worktree = repo_ / ".korvane-worktrees" / std::string(kTask);
  EXPECT_EQ(fs::path(record["cwd"].get<std::string>()), worktree);
  EXPECT_EQ(flag_value(record, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(flag_value(record, "--max-turns"), "200");
  EXPECT_TRUE(has_flag(record, "--exclude-dynamic-system-prompt-sections"));
  EXPECT_FALSE(has_flag(record, "--model"));       // the implementer's document names none
  EXPECT_FALSE(has_flag(record, "--mcp-config"));  // no MCP server runs: launched without one
  const std::string denied = *flag_value(record, "--disallowedTools");
  // The value is one comma-separated argument, so 12 commas mean 13 denied tools. Adding or
  // removing a denied tool changes this number.
  EXPECT_EQ(std::count(denied.begin(), denied.end(), ','), 12);
  EXPECT_TRUE(denied.starts_with("mcp__korvane__korvane_list_tasks,"));
  // The first message is the stage prompt, whatever its wording.
  const auto prompt = stage_prompt::build_stage_prompt(repo_, kTask, "implementation", "start");
  ASSERT_TRUE(prompt) << prompt.error();
  const auto argv = argv_of(record);
  EXPECT_NE(std::find(argv.begin(), argv.end(), prompt->stage_prompt), argv.end());

  const auto written = disk_state();
  const auto& stage = written.stages->at("implementation");
  EXPECT_EQ(stage.status, records::StageStatus::in_progress);
  // started_event gives null when no event was logged, so the object check must come before the
  // fields are read.
  const json event = started_event(written);
  ASSERT_TRUE(event.is_object()) << support::read_text(folder_ / "state.json");
  EXPECT_EQ(event["session_id"], started->session_id);
  EXPECT_EQ(event["stage"], "implementation");
  EXPECT_EQ(event["mode"], "start");
  // With no model chosen the key is left out, not written as null.
  EXPECT_FALSE(event.contains("model"));
  // The stage entry, the event and updated_at carry the same timestamp, so one launch must take
  // the time once and use it for all three.
  EXPECT_EQ(stage.started_at, event["timestamp"].get<std::string>());
  EXPECT_EQ(written.updated_at, event["timestamp"].get<std::string>());

  const auto announced = emitted("korvane:stage-started");
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0], (json{{"taskId", kTask}, {"sessionId", started->session_id}, {"stage", "implementation"}}));
  const auto tracked = telemetry_->of("agent.started");
  ASSERT_EQ(tracked.size(), 1u);
  // The count includes the session just started, hence 1. Without per-stage models an empty object
  // is sent, not a missing key.
  EXPECT_EQ(tracked[0], (json{{"task_id", kTask},
                              {"stage", "implementation"},
                              {"mode", "start"},
                              {"concurrent_sessions", 1},
                              {"gate_policies", {{"implementation", "auto"}}},
                              {"stage_models", json::object()}}));
}

TEST_F(LaunchTest, TheStartedEventNamesTheModelWhenOneIsChosen) {
  auto state = task_state("review");
  // The task's choice replaces only the model. The "high" effort below still comes from the
  // reviewer's document.
  state.stage_models = records::TextMap{{"review", "opus"}};
  write_state(state);
  record_into(root_ / "reviewer.json");
  auto started = launch("review", "autonomous");
  ASSERT_TRUE(started) << started.error();
  const json record = recorded(root_ / "reviewer.json");
  EXPECT_EQ(flag_value(record, "--model"), "opus");
  EXPECT_EQ(flag_value(record, "--effort"), "high");
  const json event = started_event(disk_state());
  ASSERT_TRUE(event.is_object()) << support::read_text(folder_ / "state.json");
  EXPECT_EQ(event["model"], "opus");
  EXPECT_EQ(event["mode"], "autonomous");
}

// The agent just started may write state.json through korvane's tools at once:
// the launch's own record of the start must not write back what it read before.
TEST_F(LaunchTest, TheRecordOfAStartKeepsAWriteMadeWhileItWaitedForTheTaskLock) {
  write_state(task_state("scope"));
  // The kernel's thread id, which /proc needs; std::thread::id would not do. Zero means the thread
  // has not published it yet. It is atomic because the test polls it while the thread writes it.
  std::atomic<pid_t> recorder{0};
  Result<void> recorded;
  // Declared outside the block so that join() comes after the lock is released. Joining inside
  // would wait forever for a thread that waits for this lock.
  std::thread record;
  {
    auto held = task_store::lock_task_files(folder_);
    ASSERT_TRUE(held) << held.error();
    record = std::thread([&] {
      recorder = static_cast<pid_t>(::syscall(SYS_gettid));
      recorded = record_started_stage(folder_, "scope", "interactive", "session-1", std::nullopt);
    });
    // Waits until the recorder is asleep, taken here as blocked on the task lock. Without this the
    // write below could land before the recorder had started, and the test would pass even if the
    // record read the state too early.
    ASSERT_TRUE(support::eventually([&] { return recorder != 0 && thread_sleeps(recorder); }));
    // The agent's write, made while the record waits for the lock.
    auto state = disk_state();
    state.events.push_back(json{{"type", "scope_updated"}, {"timestamp", "2026-01-01T00:00:01Z"}});
    // Written while the test itself holds the task lock, as the writer of state.json should.
    ASSERT_TRUE(task_store::write_state_json(folder_, state));
  }
  // The lock went with the block above, so the recorder can now finish. Its result may be read
  // only after the join.
  record.join();
  ASSERT_TRUE(recorded) << recorded.error();
  std::vector<std::string> types;
  // Both events must be present. Had the recorder read the state before it got the lock, writing
  // that copy back would have lost scope_updated.
  for (const auto& event : disk_state().events) types.push_back(event.value("type", ""));
  EXPECT_NE(std::find(types.begin(), types.end(), "scope_updated"), types.end())
      << support::read_text(folder_ / "state.json");
  EXPECT_NE(std::find(types.begin(), types.end(), "stage_agent_started"), types.end());
}

TEST_F(LaunchTest, AStageAgentReachesTheServerWithItsOwnTokenAndIsRefusedTheOrchestrationTools) {
  // Started before the launch, so that the agent is handed a configuration for it.
  mcp::ServerOptions options;
  options.dispatcher = mcp::app_mcp_dispatcher(app_);
  auto server = mcp::start_app_mcp_server(*state_, std::move(options));
  ASSERT_TRUE(server) << server.error();
  write_state(task_state("implementation"));
  record_into(root_ / "agent.json");
  // The script makes one tool call and then waits forever, which keeps the agent alive while the
  // test reads its record.
  env("FAKE_CLAUDE_STEPS",
      json::array(
          {{{"toolCall", {{"name", "korvane_approve"}, {"arguments", {{"task_id", kTask}}}}}}, {{"waitForever", true}}})
          .dump());

  auto started = launch("implementation");
  ASSERT_TRUE(started) << started.error();
  json record;
  // The record is read again on each poll, because toolResults stays empty until the call has been
  // answered.
  ASSERT_TRUE(support::eventually([&] {
    record = recorded(root_ / "agent.json");
    return !record["toolResults"].empty();
  }));
  EXPECT_EQ(record["mcpConfigSource"], "file");
  const std::string token = state_->mcp_token().value();
  // Command lines can be read by other processes, so the token must not appear inside any
  // argument; the configuration comes from a file instead.
  for (const auto& word : argv_of(record)) EXPECT_EQ(word.find(token), std::string::npos);
  const json& result = record["toolResults"][0]["result"];
  EXPECT_EQ(result.value("isError", false), true) << result.dump();
  EXPECT_NE(result.dump().find("Agent access denied: 'korvane_approve' is reserved for the orchestrating client"),
            std::string::npos)
      << result.dump();
  // The error text alone would not show that nothing happened, so the stored status is checked
  // too.
  EXPECT_NE(disk_state().stages->at("implementation").status, records::StageStatus::approved);
  (*server)->stop();
}

TEST(MarkStageStarted, ASettledStageStartsAgainOnlyForTheFullPassOfScopeOrArchitecture) {
  struct Case {
    std::string stage;
    records::StageStatus status;
    std::string mode;
    bool restarted;
  };
  using enum records::StageStatus;
  // A settled stage is one that awaits approval or is approved. It restarts only when the mode is
  // "approve_initial" and the stage is scope or architecture: design with that mode stays settled,
  // and so does scope with "autonomous". Stages not started or with changes requested restart in
  // the modes shown.
  const std::vector<Case> cases = {
      {"implementation", not_started, "start", true},          {"implementation", changes_requested, "continue", true},
      {"review", awaiting_approval, "start", false},           {"scope", awaiting_approval, "start", false},
      {"scope", awaiting_approval, "approve_initial", true},   {"architecture", approved, "approve_initial", true},
      {"design", awaiting_approval, "approve_initial", false}, {"scope", approved, "autonomous", false},
  };
  for (const Case& c : cases) {
    records::StateJson state;
    state.stages.emplace();
    (*state.stages)[c.stage].status = c.status;
    (*state.stages)[c.stage].started_at = "before";
    // Works on the state in memory, so the table needs no task folder, lock or agent.
    mark_stage_started(state, c.stage, c.mode, "now");
    const auto& entry = state.stages->at(c.stage);
    // Status and time must change together. Scope awaiting approval with "approve_initial" becomes
    // in_progress at "now"; with "start" it keeps both its status and "before".
    EXPECT_EQ(entry.status, c.restarted ? in_progress : c.status) << c.stage << "/" << c.mode;
    EXPECT_EQ(entry.started_at, c.restarted ? "now" : "before") << c.stage << "/" << c.mode;
  }
}

}  // namespace
}  // namespace korvane::agent_launch::testing
