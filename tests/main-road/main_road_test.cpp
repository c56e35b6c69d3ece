// The road a builder walks, end to end through korvane's command surface: open
// a repository, create a task, let each stage's real agent CLI (answered by the
// scripted stage data files) work in the task's worktree and report through
// korvane's MCP server, and approve each stage.
#include <gtest/gtest.h>

#include "road_fixture.h"

namespace korvane::main_road::testing {
namespace {

// Whether `expected` appears in `names` in this order, other names between.
bool in_order(const std::vector<std::string>& names, const std::vector<std::string>& expected) {
  auto at = names.begin();
  for (const auto& name : expected) {
    at = std::find(at, names.end(), name);
    if (at == names.end()) return false;
    ++at;
  }
  return true;
}

TEST_F(MainRoadTest, ATaskTravelsFromScopeToRelease) {
  // Opening and initialising the project.
  ok("open_project", {{"path", repo_.string()}});
  ok("init_korvane", {{"path", repo_.string()}});
  ASSERT_TRUE(fs::is_directory(repo_ / ".korvane"));
  start_mcp_server();
  if (HasFatalFailure()) return;

  // A task with a story brief.
  const json created = ok("create_task", {{"title", "Greet by name"}, {"taskType", "feature"}});
  const std::string id = created.value("id", "");
  ASSERT_FALSE(id.empty()) << created.dump();
  ok("save_story_brief", {{"id", id}, {"brief", "Builders want the program to greet them by name."}});
  EXPECT_EQ(task_state(id).stage, "scope");
  ASSERT_TRUE(support::seed_agent_cli_home(home_, worktrees() / id));

  // Scope, intent check: the agent reads its context, writes the intent check
  // through korvane's tool and asks for review.
  const auto start_asked = RoadTimings::Clock::now();
  const json started = ok("start_stage_agent", {{"taskId", id}, {"stage", "scope"}});
  ASSERT_TRUE(started.contains("sessionId")) << started.dump();
  EXPECT_TRUE(fs::is_directory(worktrees() / id)) << "the launch made the task's worktree";
  const std::string context = expect_call_succeeded("scope.intent", 0, id);
  {
    const auto first_call = timings_.sent(scripted_call_id("scope.intent", 0, id));
    print_figure("start_stage_agent to the agent's first korvane tool call",
                 first_call ? std::optional(*first_call - start_asked) : std::nullopt);
    print_figure("a korvane tool call's round trip (korvane_get_stage_context)", round_trip("scope.intent", 0, id));
  }
  EXPECT_NE(context.find("greet them by name"), std::string::npos) << "the stage context holds the story brief:\n"
                                                                     << context;
  expect_call_succeeded("scope.intent", 1, id);
  expect_call_succeeded("scope.intent", 2, id);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  {
    const std::string document = support::read_text(task_folder(id) / "task.md");
    EXPECT_NE(document.find("## Story Brief\n\nBuilders want the program to greet them by name."), std::string::npos)
        << document;
    EXPECT_NE(document.find("A greeting for the command line."), std::string::npos) << document;
    const auto state = task_state(id);
    EXPECT_TRUE(has_event(state, "stage_agent_started"));
    EXPECT_TRUE(has_event(state, "scope_update"));
    EXPECT_TRUE(has_event(state, "stage_work_complete"));
    EXPECT_EQ(state.worktree_path, (worktrees() / id).string());
  }
  EXPECT_FALSE(emitted("korvane:stage-work-complete").empty());

  // The context gauge along the way: the status-line helper wrote the session's
  // context file into the watched folder, and the gauge read it as the task's.
  const auto task_reading = [&](const json& reading) {
    return reading.value("ownerId", "") == id && !reading.value("claudeSessionUuid", "").empty();
  };
  EXPECT_TRUE(support::eventually(
      [&] {
        const auto readings = emitted("context:reading");
        return std::any_of(readings.begin(), readings.end(), task_reading);
      },
      limits_.agent_turns))
      << "no context reading for the task; context folder holds " << folder_listing(context_folder());
  {
    // The stored readings, keyed by the agent CLI's session.
    const json listed = ok("list_context_readings");
    std::optional<std::string> session;
    for (const auto& [key, reading] : listed.items()) {
      if (!task_reading(reading)) continue;
      session = key;
      EXPECT_EQ(key, reading.value("claudeSessionUuid", ""));
      EXPECT_EQ(reading.value("stage", ""), "scope") << reading.dump();
    }
    EXPECT_TRUE(session) << "no stored reading for the task: " << listed.dump();
  }

  // The builder approves the intent check: the agent is started again for the full scope.
  ok("start_stage_agent", {{"taskId", id}, {"stage", "scope"}, {"mode", "approve_initial"}});
  expect_call_succeeded("scope.full", 0, id);
  expect_call_succeeded("scope.full", 1, id);
  expect_call_succeeded("scope.full", 2, id);
  expect_call_succeeded("scope.full", 3, id);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  {
    const auto state = task_state(id);
    EXPECT_EQ(state.total_phases, 2u);
    EXPECT_TRUE(has_event(state, "workflow_classified"));
    EXPECT_EQ(state.needs_design, false);
    EXPECT_EQ(state.needs_architecture, false);
  }

  // The builder approves the scope.
  ok("approve_scope", {{"id", id}});
  EXPECT_TRUE(has_event(task_state(id), "stage_approved"));

  // The hand-off skips design and architecture, as the classification says, and starts the implementer.
  ok("handoff_to_next_stage", {{"taskId", id}, {"fromStage", "scope"}, {"nextStage", "implementation"}});
  EXPECT_EQ(task_state(id).stage, "implementation");
  const fs::path worktree = worktrees() / id;

  // Phase 1: a file written with the Write tool, one write into the agent CLI's
  // own memory folder refused by the guard, the phase reported complete and approved.
  const fs::path memory_file = home_ / ".claude/projects/road/memory/MEMORY.md";
  expect_call_succeeded("implementation.phase1", 0, id);
  expect_call_succeeded("implementation.phase1", 1, id);
  {
    const auto refused = call_result("implementation.phase1", 2, id);
    ASSERT_TRUE(refused.has_value()) << requests_seen();
    EXPECT_TRUE(refused->value("is_error", false)) << refused->dump();
    EXPECT_FALSE(fs::exists(memory_file)) << "the refused write left no file";
    const std::string refusals = guard_logs();
    EXPECT_NE(refusals.find("blocked"), std::string::npos) << refusals;
    EXPECT_NE(refusals.find("MEMORY.md"), std::string::npos) << refusals;
  }
  for (std::size_t turn = 3; turn <= 6; ++turn) expect_call_succeeded("implementation.phase1", turn, id);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  EXPECT_EQ(support::read_text(worktree / "src/greeting.txt"), "Hello\n");
  EXPECT_TRUE(has_event(task_state(id), "phase_awaiting_approval"));
  const std::string before_phase_one = git(worktree, {"rev-parse", "HEAD"});
  // Phases are counted from 0 in the task's state; the builder approves the current one.
  EXPECT_EQ(task_state(id).phase, 0u);
  const auto approval_asked = RoadTimings::Clock::now();
  ok("approve_phase", {{"id", id}, {"phase", 0}});
  print_figure("approve_phase (commit of phase 1)", RoadTimings::Clock::now() - approval_asked);
  EXPECT_EQ(task_state(id).phase, 1u);
  EXPECT_NE(git(worktree, {"rev-parse", "HEAD"}), before_phase_one) << "the approval committed the phase";
  EXPECT_EQ(git(worktree, {"show", "HEAD:src/greeting.txt"}), "Hello");

  // Phase 2 in a fresh implementer session, started by the approval.
  for (std::size_t turn = 0; turn <= 5; ++turn) expect_call_succeeded("implementation.phase2", turn, id);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  EXPECT_EQ(support::read_text(worktree / "src/names.txt"), "Ada\nGrace\n");
  const std::string before_phase_two = git(worktree, {"rev-parse", "HEAD"});
  ok("approve_phase", {{"id", id}, {"phase", 1}});
  EXPECT_NE(git(worktree, {"rev-parse", "HEAD"}), before_phase_two) << "the approval committed the phase";
  EXPECT_EQ(git(worktree, {"show", "HEAD:src/names.txt"}), "Ada\nGrace");

  // Review: the reviewer submits its review through its tool; the builder hands on to release.
  ok("handoff_to_next_stage", {{"taskId", id}, {"fromStage", "implementation"}, {"nextStage", "review"}});
  EXPECT_EQ(task_state(id).stage, "review");
  for (std::size_t turn = 0; turn <= 3; ++turn) expect_call_succeeded("review.reviewer", turn, id);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  EXPECT_TRUE(has_event(task_state(id), "stage_work_complete"));
  ok("handoff_to_next_stage", {{"taskId", id}, {"fromStage", "review"}, {"nextStage", "release"}});
  EXPECT_EQ(task_state(id).stage, "release");

  // Release: completing the task merges its branch into the base.
  const auto merge_asked = RoadTimings::Clock::now();
  ok("complete_task", {{"id", id}});
  print_figure("complete_task (the merge into the base)", RoadTimings::Clock::now() - merge_asked);
  EXPECT_EQ(git({"show", "main:src/greeting.txt"}), "Hello");
  EXPECT_EQ(git({"show", "main:src/names.txt"}), "Ada\nGrace");
  EXPECT_FALSE(fs::exists(worktree)) << "the worktree is gone";
  EXPECT_FALSE(run(repo_, {"rev-parse", "--verify", "--quiet", "refs/heads/feature/" + id}).success())
      << "the task's branch is gone";
  EXPECT_EQ(task_state(id).status, "completed");

  // Along the way: the front end heard each step in its order, the terminals'
  // output reached it, and no agent process outlives the road.
  const std::vector<std::string> names = emitted_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "korvane:stage-started"), 6) << "scope twice, two phases, review, release";
  EXPECT_TRUE(in_order(names, {"mcp:scope-updated", "mcp:scope-updated", "mcp:workflow-classified", "mcp:phase-complete",
                               "mcp:phase-awaiting-approval", "mcp:phase-complete", "mcp:phase-awaiting-approval",
                               "mcp:stage-content-updated"}));
  EXPECT_TRUE(in_order(names, {"korvane:stage-started", "korvane:stage-work-complete", "korvane:stage-advanced",
                               "korvane:phase-approved", "korvane:phase-approved", "korvane:stage-work-complete",
                               "korvane:stage-advanced", "korvane:base-branch-advanced"}));
  EXPECT_NE(terminal_output().find("claude --resume"), std::string::npos)
      << "the agent terminals' output, down to the CLI's parting words, reached the emitter";
  EXPECT_TRUE(support::eventually([&] { return agent_processes_left().empty(); }, limits_.agent_exit))
      << agent_processes_left().size() << " agent processes left";
  std::printf("[ figure   ] the back end's resident memory at the end: %s\n", resident_memory().c_str());

  GTEST_SKIP() << "the road stops after the merge: the pull-request road (a second task completed through the gh "
                  "stand-in) is not walked yet";
}

}  // namespace
}  // namespace korvane::main_road::testing
