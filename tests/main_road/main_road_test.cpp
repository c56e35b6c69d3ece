// The road a builder walks, end to end through korvane's command surface: open
// a repository, create a task, let each stage's real agent CLI (answered by the
// scripted stage data files) work in the task's worktree and report through
// korvane's MCP server, approve each stage and merge; then a second task
// completed by a pull request through the gh stand-in.
#include <gtest/gtest.h>

#include "store/config/config_file.h"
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
  // The server runs from start-up on, as the application starts it: the
  // initialisation's set-up agents already work through its tools.
  start_mcp_server();
  if (HasFatalFailure()) return;

  // Opening and initialising the project.
  ok("open_project", {{"path", repo_.string()}});
  ok("init_korvane", {{"path", repo_.string()}});
  ASSERT_TRUE(fs::is_directory(repo_ / ".korvane"));
  // The builder waits on the setting-up view until the project's set-up has settled.
  await_project_setup();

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
  for (std::size_t turn = 1; turn <= 2; ++turn) expect_call_succeeded("scope.intent", turn, id);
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
  for (std::size_t turn = 0; turn <= 4; ++turn) expect_call_succeeded("scope.full", turn, id);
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
  for (std::size_t turn = 3; turn <= 7; ++turn) expect_call_succeeded("implementation.phase1", turn, id);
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

  // Phase 2 in a fresh implementer session, started by the approval; the last
  // phase, too, ends with the builder's phase approval.
  expect_turns("implementation.phase2", 0, 7, id);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  EXPECT_EQ(support::read_text(worktree / "src/names.txt"), "Ada\nGrace\n");
  EXPECT_EQ(stage_status(task_state(id), "implementation"), records::StageStatus::in_progress);
  const std::string before_phase_two = git(worktree, {"rev-parse", "HEAD"});
  const auto events_before_last_approval = task_state(id).events.size();
  ok("approve_phase", {{"id", id}, {"phase", 1}});
  EXPECT_NE(git(worktree, {"rev-parse", "HEAD"}), before_phase_two) << "the approval committed the phase";
  EXPECT_EQ(git(worktree, {"show", "HEAD:src/names.txt"}), "Ada\nGrace");
  {
    // The last phase's approval hands the stage to the builder.
    const auto state = task_state(id);
    EXPECT_EQ(stage_status(state, "implementation"), records::StageStatus::awaiting_approval);
    const auto types = event_types(state);
    EXPECT_NE(std::find(types.begin() + static_cast<std::ptrdiff_t>(events_before_last_approval), types.end(),
                        "stage_work_complete"),
              types.end())
        << "the last phase's approval recorded the stage's work as complete";
  }

  // Review: the builder approves the implementation stage (the pane's Approve
  // hands off to the next stage); the reviewer submits its review through its
  // tool; the builder hands on to release.
  ok("handoff_to_next_stage", {{"taskId", id}, {"fromStage", "implementation"}, {"nextStage", "review"}});
  EXPECT_EQ(task_state(id).stage, "review");
  for (std::size_t turn = 0; turn <= 4; ++turn) expect_call_succeeded("review.reviewer", turn, id);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  EXPECT_TRUE(has_event(task_state(id), "stage_work_complete"));
  ok("handoff_to_next_stage", {{"taskId", id}, {"fromStage", "review"}, {"nextStage", "release"}});
  EXPECT_EQ(task_state(id).stage, "release");

  // Release: the agent pushes the branch, writes the release content and signals;
  // completing the task merges its branch into the base.
  for (std::size_t turn = 0; turn <= 4; ++turn) expect_call_succeeded("release.merge", turn, id);
  ASSERT_FALSE(HasFailure()) << terminal_output();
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
  EXPECT_EQ(std::count(names.begin(), names.end(), "korvane:stage-started"), 6)
      << "scope twice, two phases, review, release";
  EXPECT_TRUE(in_order(names, {"mcp:scope-updated", "mcp:scope-updated", "mcp:workflow-classified",
                               "mcp:phase-complete", "mcp:phase-awaiting-approval", "mcp:phase-complete",
                               "mcp:phase-awaiting-approval", "mcp:stage-content-updated"}));
  EXPECT_TRUE(in_order(names, {"korvane:stage-started", "korvane:stage-work-complete", "korvane:stage-advanced",
                               "korvane:phase-approved", "korvane:phase-approved", "korvane:stage-work-complete",
                               "korvane:stage-advanced", "korvane:base-branch-advanced"}));
  EXPECT_NE(terminal_output().find("claude --resume"), std::string::npos)
      << "the agent terminals' output, down to the CLI's parting words, reached the emitter";

  // The pull-request road: the builder switches the project to completion by pull
  // request, and a second task walks to release, where its agent pushes the
  // branch and korvane opens the pull request through gh.
  {
    json config = ok("read_config");
    ASSERT_TRUE(config.is_object()) << config.dump();
    config["defaults"]["completionMode"] = "pull_request";
    ok("write_config", {{"config", config}});
    ASSERT_EQ(config::configured_completion_mode(repo_ / ".korvane"), "pull_request");
  }
  const std::string second = ok("create_task", {{"title", "Say goodbye"}, {"taskType", "feature"}}).value("id", "");
  ASSERT_NE(second.find("say-goodbye"), std::string::npos) << "the second task's scripts are keyed by its title";
  ok("save_story_brief", {{"id", second}, {"brief", "Builders want the program to say goodbye."}});
  const std::string pr_branch = "feature/" + second;
  const std::string pr_url = "https://github.com/acme/road/pull/7";
  // The host as gh shows it: the builder's login, no pull request for the
  // branch yet, the one gh creates, and a merge that lands the branch on origin.
  {
    const auto answer = [&](const std::string& key, const std::string& text) {
      support::write_text(gh_answers() / key, text);
    };
    const auto viewed = [&](const char* state) {
      return json{{"state", state}, {"url", pr_url}, {"headRefName", pr_branch}}.dump() + "\n";
    };
    answer("api-user.out", "road-builder\n");
    answer("pr-list-head-" + std::string("feature_") + second + ".out", "[]\n");
    answer("pr-create.out", "Creating pull request for " + pr_branch + " into main\n\n" + pr_url + "\n");
    answer("pr-view-7.out", viewed("OPEN"));
    answer("pr-view-7.merged", viewed("MERGED"));
    const fs::path host = root_ / "host-checkout";
    answer("pr-merge-7.run",
           "#!/bin/sh\nset -e\n"
           "git clone -q -b main '" +
               origin_.string() + "' '" + host.string() +
               "'\n"
               "git -C '" +
               host.string() +
               "' -c user.name=Host -c user.email=host@example.com merge -q --no-ff "
               "-m 'Merge pull request #7' 'origin/" +
               pr_branch +
               "'\n"
               "git -C '" +
               host.string() +
               "' push -q origin main\n"
               "cp '" +
               (gh_answers() / "pr-view-7.merged").string() + "' '" + (gh_answers() / "pr-view-7.out").string() +
               "'\n");
    fs::permissions(gh_answers() / "pr-merge-7.run", fs::perms(0755));
  }
  ASSERT_TRUE(support::seed_agent_cli_home(home_, worktrees() / second));
  ok("start_stage_agent", {{"taskId", second}, {"stage", "scope"}});
  for (std::size_t turn = 0; turn <= 2; ++turn) expect_call_succeeded("pull_request.intent", turn, second);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  ok("start_stage_agent", {{"taskId", second}, {"stage", "scope"}, {"mode", "approve_initial"}});
  for (std::size_t turn = 0; turn <= 4; ++turn) expect_call_succeeded("pull_request.full", turn, second);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  EXPECT_EQ(task_state(second).total_phases, 1u);
  ok("approve_scope", {{"id", second}});
  ok("handoff_to_next_stage", {{"taskId", second}, {"fromStage", "scope"}, {"nextStage", "implementation"}});
  const fs::path second_worktree = worktrees() / second;
  expect_turns("pull_request.phase1", 0, 7, second);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  EXPECT_EQ(support::read_text(second_worktree / "src/goodbye.txt"), "Goodbye\n");
  ok("approve_phase", {{"id", second}, {"phase", 0}});
  EXPECT_EQ(git(second_worktree, {"show", "HEAD:src/goodbye.txt"}), "Goodbye");
  EXPECT_EQ(stage_status(task_state(second), "implementation"), records::StageStatus::awaiting_approval);
  ok("handoff_to_next_stage", {{"taskId", second}, {"fromStage", "implementation"}, {"nextStage", "review"}});
  for (std::size_t turn = 0; turn <= 4; ++turn) expect_call_succeeded("pull_request.review", turn, second);
  ASSERT_FALSE(HasFailure()) << terminal_output();
  ok("handoff_to_next_stage", {{"taskId", second}, {"fromStage", "review"}, {"nextStage", "release"}});
  EXPECT_EQ(task_state(second).stage, "release");

  // Release: the agent pushes the branch; its hand-off has korvane open the pull request.
  for (std::size_t turn = 0; turn <= 4; ++turn) expect_call_succeeded("pull_request.release", turn, second);
  ASSERT_FALSE(HasFailure()) << terminal_output() << "\ngh calls:\n" << gh_calls();
  EXPECT_EQ(git(origin_, {"show", pr_branch + ":src/goodbye.txt"}), "Goodbye") << "the agent pushed the branch";
  {
    const std::string calls = gh_calls();
    EXPECT_NE(calls.find("call [pr] [create] [--head=" + pr_branch + "] [--title=Say goodbye]"), std::string::npos)
        << calls;
    EXPECT_NE(calls.find("[--base=main]"), std::string::npos) << calls;
    const auto state = task_state(second);
    const auto opened = std::find_if(state.events.begin(), state.events.end(), [](const json& event) {
      return event.value("type", "") == "pull_request_opened";
    });
    ASSERT_NE(opened, state.events.end()) << state.events.size() << " events, none opened a pull request";
    EXPECT_EQ(opened->value("url", ""), pr_url);
  }

  // Completing the task parks it until the pull request is merged; nothing is merged yet.
  const json parked = ok("complete_task", {{"id", second}});
  EXPECT_EQ(task_state(second).status, "awaiting_merge") << parked.dump();
  EXPECT_TRUE(fs::exists(second_worktree)) << "the worktree stays while the pull request is open";
  EXPECT_FALSE(run(origin_, {"cat-file", "-e", "main:src/goodbye.txt"}).success()) << "the base is untouched";

  // The builder merges the pull request: the host's base has the work, and the task is completed.
  const auto pr_merge_asked = RoadTimings::Clock::now();
  ok("merge_pull_request", {{"taskId", second}, {"number", 7}});
  print_figure("merge_pull_request (gh merge and the completion)", RoadTimings::Clock::now() - pr_merge_asked);
  EXPECT_NE(gh_calls().find("call [pr] [merge] [7] [--merge]"), std::string::npos) << gh_calls();
  EXPECT_EQ(git(origin_, {"show", "main:src/goodbye.txt"}), "Goodbye");
  EXPECT_EQ(git({"show", "origin/main:src/goodbye.txt"}), "Goodbye") << "the merge was fetched";
  EXPECT_EQ(git({"show", "origin/main:src/greeting.txt"}), "Hello") << "the first task's work stays";
  {
    const auto state = task_state(second);
    EXPECT_EQ(state.status, "completed");
    EXPECT_TRUE(has_event(state, "pull_request_merged"));
    EXPECT_FALSE(state.worktree_path) << "the task no longer names a worktree";
  }
  EXPECT_FALSE(fs::exists(second_worktree)) << "the worktree is gone";
  EXPECT_FALSE(run(repo_, {"rev-parse", "--verify", "--quiet", "refs/heads/" + pr_branch}).success())
      << "the task's branch is gone";

  // Every implementer session's write guard judged its writes: each tried one write into the
  // agent CLI's own memory folder, refused and logged under its task. (Scope, review and release
  // agents are not given the write tools, so their write guard has nothing to judge.)
  EXPECT_EQ(memory_guard_refusals(id), 2u) << guard_logs();
  EXPECT_EQ(memory_guard_refusals(second), 1u) << guard_logs();

  // Every agent's first turn offered korvane's tools: none had to wait for them.
  EXPECT_EQ(first_turns_->lacking(), "");
  {
    const auto seen = first_turns_->all();
    const auto offered =
        std::count_if(seen.begin(), seen.end(), [](const auto& first) { return first.offered_korvane_tools; });
    std::printf("[ figure   ] agent conversations whose first request offered korvane's tools: %zd of %zu\n",
                static_cast<std::ptrdiff_t>(offered), seen.size());
  }

  // At the end no agent process outlives the road.
  EXPECT_TRUE(support::eventually([&] { return agent_processes_left().empty(); }, limits_.agent_exit))
      << agent_processes_left().size() << " agent processes left";
  std::printf("[ figure   ] the back end's resident memory at the end: %s\n", resident_memory().c_str());
}

}  // namespace
}  // namespace korvane::main_road::testing
