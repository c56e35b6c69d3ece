// Consolidation runs with a real agent session: a completed task triggers a
// run whose stand-in fetches its context, remembers an entry, reports and ends
// under its monitor; a hung consolidator is stopped at its time limit and kept
// as a failure; a second run of one task is refused; a burst of completions
// starts one run at a time; and the hand-off call the consolidator is told to
// make records nothing on a task that is not completed.
#include <algorithm>

#include "consolidation_fixture.h"

namespace korvane::memory_consolidation::testing {
namespace {

using ConsolidationRun = ConsolidationTest;

// The task's events other than the terminal's own record of an agent's exit.
std::vector<json> hand_off_events(const records::StateJson& task) {
  std::vector<json> kept;
  for (const auto& event : task.events)
    if (event.value("type", "") != "agent_exited") kept.push_back(event);
  return kept;
}

TEST_F(ConsolidationRun, CompletedTaskIsConsolidatedThroughTheToolsAndEndsUnderItsMonitor) {
  start_app_mcp();
  steps(json::array({
      tool("korvane_get_consolidation_context", {{"task_id", "{task_id}"}}),
      tool("korvane_remember", {{"task_id", "{task_id}"},
                                {"category", "convention"},
                                {"content", "Logins go through the session service."},
                                {"importance", 0.7}}),
      tool("korvane_consolidation_complete", {{"task_id", "{task_id}"}, {"memories_created", 1}}),
      tool("korvane_request_review", {{"task_id", "{task_id}"}, {"summary", "One convention kept."}}),
  }));
  const records::StateJson before = task_state();

  memory::maybe_trigger_consolidation(app_, root_, kTask, task_state(), port(), token());

  const auto started = events_of("korvane:consolidation-started");
  ASSERT_EQ(started.size(), 1u);
  const std::string session_id = started[0]["sessionId"];
  keep_session();
  const auto finished = events_of("korvane:consolidation-finished");
  ASSERT_EQ(finished.size(), 1u) << "the monitor never saw the session end";
  EXPECT_EQ(finished[0]["sessionId"], session_id);

  const auto results = tool_results(4);
  ASSERT_EQ(results.size(), 4u);
  for (const auto& entry : results) EXPECT_TRUE(answered_without_error(entry)) << entry.dump();
  const std::string context = text_of(results[0]);
  EXPECT_TRUE(context.starts_with("## Task Body\n---\n")) << context.substr(0, 200);
  EXPECT_NE(context.find("## Task State (state.json)\n```json\n"), std::string::npos);
  EXPECT_NE(context.find("## Current Memory Files (rendered .md \u2014 reference only)\n### Project Facts\n"),
            std::string::npos);
  EXPECT_EQ(text_of(results[3]), "Nothing to hand off from a 'consolidation' session; nothing was recorded.");

  // What the agent wrote landed: the entry, the stamp, the history row.
  const std::string entries = support::read_text(root_ / ".korvane" / "memory" / "entries.jsonl");
  EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), 1) << entries;
  EXPECT_NE(entries.find("Logins go through the session service"), std::string::npos) << entries;
  const records::StateJson after = task_state();
  EXPECT_TRUE(after.consolidated_at.has_value());
  EXPECT_EQ(hand_off_events(after), hand_off_events(before)) << "the hand-off call wrote into the task";
  const memory::ProjectMemoryMeta meta = memory::load_project_memory_meta(root_);
  EXPECT_EQ(meta.tasks_since_consolidation, 0u);
  ASSERT_TRUE(memory::last_consolidation(meta).has_value());
  EXPECT_EQ(memory::last_consolidation(meta)->entries_created, 1u);
  EXPECT_TRUE(failures().empty());
  EXPECT_TRUE(emitted("korvane:stage-work-complete").empty());

  // The launch the monitor watched: the consolidator's own limits in the project root.
  const auto args = argv();
  EXPECT_EQ(option(args, "--max-turns"), "50");
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_TRUE(has(args, "-p"));
  EXPECT_EQ(record()["cwd"], root_.string());
  EXPECT_TRUE(std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg.starts_with("## Consolidation Target: " + kTask + "\n\n## Load Your Working Context First\n\n") &&
           arg.ends_with("then call korvane_request_review with a summary.");
  }));
  EXPECT_TRUE(has(args, "--exclude-dynamic-system-prompt-sections"));
}

TEST_F(ConsolidationRun, HungConsolidatorIsStoppedAtItsLimitAndKeptAsAFailure) {
  start_app_mcp();
  set_limit(1s);
  steps(json::array({tool("korvane_get_consolidation_context", {{"task_id", "{task_id}"}}), {{"waitForever", true}}}));

  auto started = start_direct();
  ASSERT_TRUE(started) << started.error();
  const std::string session_id = events_of("korvane:consolidation-started").at(0)["sessionId"];
  EXPECT_EQ(*started, "Consolidation started for " + kTask + " (session: " + session_id + ")");
  ASSERT_EQ(tool_results(1).size(), 1u) << "the agent never fetched its context";
  ASSERT_TRUE(limit_clock_.advance_until([&] { return !emitted("memory:consolidation-failed").empty(); }, 1s))
      << "the hung agent was never stopped";

  const auto failed = events_of("memory:consolidation-failed");
  ASSERT_EQ(failed.size(), 1u) << "the hung agent was never stopped";
  const std::string error =
      "Consolidation agent for " + kTask + " was stopped at its time limit (session: " + session_id + ")";
  EXPECT_EQ(failed[0]["error"], error);
  ASSERT_EQ(events_of("korvane:consolidation-finished").size(), 1u);
  EXPECT_FALSE(live_consolidator().has_value());

  const auto kept = failures();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].task_id, kTask);
  EXPECT_EQ(kept[0].error, error);
  EXPECT_FALSE(kept[0].retried);
  EXPECT_FALSE(kept[0].dismissed);
  EXPECT_FALSE(task_state().consolidated_at.has_value());
}

TEST_F(ConsolidationRun, SecondConsolidationOfTheTaskIsRefusedWhileOneRuns) {
  start_app_mcp();
  steps(json::array({{{"waitForever", true}}}));
  auto first = start_direct();
  ASSERT_TRUE(first) << first.error();
  const auto running = live_consolidator();
  ASSERT_TRUE(running.has_value());

  auto second = start_consolidation_session(app_, *state_, root_, kTask, port(), token());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "Consolidation already running for " + kTask + " (session: " + *running + ")");
  EXPECT_TRUE(is_already_running_refusal(second.error()));
  EXPECT_EQ(events_of("korvane:consolidation-started").size(), 1u);

  // The start thread of a completion meanwhile starts nothing and keeps no failure.
  agent_monitors::MonitorClock clock{std::weak_ptr<platform::AppHandle>(app_)};
  launch_consolidation(clock, root_, kTask, port(), token());
  EXPECT_TRUE(failures().empty());
  EXPECT_TRUE(emitted("memory:consolidation-failed").empty());
  EXPECT_EQ(emitted("korvane:consolidation-started").size(), 1u);

  // Once the first run has ended, the task may be consolidated again.
  pty::kill_session_by_id(*state_->pty_manager.lock(), *running);
  ASSERT_TRUE(support::eventually([&] { return !live_consolidator().has_value(); }));
  auto again = start_direct();
  EXPECT_TRUE(again) << again.error();
}

// Each run is a paid agent run: completions that come while one runs wait, the newest in
// place of those before it, and it starts once the run under way has ended.
TEST_F(ConsolidationRun, ABurstOfCompletionsStartsOneRunAtATime) {
  start_app_mcp();
  steps(json::array({{{"waitForever", true}}}));
  const std::vector<std::string> burst = {kTask, "t-burst-2", "t-burst-3", "t-burst-4"};
  for (const auto& id : burst) {
    records::StateJson task;
    task.id = id;
    task.status = "completed";
    task.stage = "release";
    task.workflow = records::WorkflowClassification{.tier = "full"};
    write_state_at(root_ / ".korvane" / "tasks" / id, task);
  }
  auto started_ids = [&] {
    std::vector<std::string> ids;
    for (const auto& payload : emitted("korvane:consolidation-started")) ids.push_back(payload.value("taskId", ""));
    return ids;
  };
  auto live_consolidators = [&] {
    std::vector<std::string> ids;
    auto manager = state_->pty_manager.lock();
    for (const auto& [id, session] : manager->sessions())
      if (session->stage() == kConsolidationStage && session->state() == pty::SessionState::live) {
        if (std::find(spawned_.begin(), spawned_.end(), session) == spawned_.end()) spawned_.push_back(session);
        ids.push_back(id);
      }
    return ids;
  };
  auto completed = [&](const std::string& id) {
    memory::maybe_trigger_consolidation(app_, root_, id, read_state_at(root_ / ".korvane" / "tasks" / id), port(),
                                        token());
  };

  completed(burst[0]);
  ASSERT_TRUE(support::eventually([&] { return live_consolidators().size() == 1u; }));
  for (std::size_t n = 1; n < burst.size(); ++n) completed(burst[n]);
  EXPECT_EQ(started_ids(), std::vector<std::string>{kTask}) << "a run started while another ran";

  // The first run ends: the newest waiting task runs next, alone; the ones it replaced do not.
  const auto first = live_consolidators();
  pty::kill_session_by_id(*state_->pty_manager.lock(), first.at(0));
  ASSERT_TRUE(support::eventually([&] { return started_ids().size() == 2u; }));
  EXPECT_EQ(started_ids().back(), burst.back());
  ASSERT_TRUE(support::eventually([&] { return live_consolidators().size() == 1u; }));

  // Once that one has ended too, the project's next completion starts at once.
  pty::kill_session_by_id(*state_->pty_manager.lock(), live_consolidators().at(0));
  ASSERT_TRUE(support::eventually([&] { return emitted("korvane:consolidation-finished").size() == 2u; }));
  completed(burst[1]);
  ASSERT_TRUE(support::eventually([&] { return started_ids().size() == 3u; }));
  EXPECT_EQ(started_ids().back(), burst[1]);
  EXPECT_TRUE(failures().empty());
}

TEST_F(ConsolidationRun, HandOffCallOfAConsolidatorLeavesAnActiveTaskAsItWas) {
  start_app_mcp();
  records::StateJson task;
  task.id = kTask;
  task.status = "active";
  task.stage = "implementation";
  task.total_phases = 1;
  task.phase = 1;
  task.created_at = "2026-01-01T00:00:00Z";
  task.updated_at = "2026-01-01T00:00:00Z";
  task.stages.emplace();
  (*task.stages)["implementation"].status = records::StageStatus::in_progress;
  write_state(task);
  steps(json::array({tool("korvane_request_review", {{"task_id", "{task_id}"}, {"summary", "Done."}})}));

  auto started = start_direct();
  ASSERT_TRUE(started) << started.error();
  const auto results = tool_results(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(answered_without_error(results[0])) << results[0].dump();
  EXPECT_EQ(text_of(results[0]), "Nothing to hand off from a 'consolidation' session; nothing was recorded.");
  ASSERT_EQ(events_of("korvane:consolidation-finished").size(), 1u);
  // The terminal's exit record is the only trace; the stage still waits for its agent.
  const records::StateJson after = task_state();
  EXPECT_EQ(hand_off_events(after), hand_off_events(task));
  EXPECT_EQ(after.stage, "implementation");
  EXPECT_EQ(after.stages->at("implementation").status, records::StageStatus::in_progress);
  EXPECT_TRUE(emitted("korvane:stage-work-complete").empty());
  EXPECT_TRUE(emitted("korvane:cross-stage-tool-rejected").empty());
}

TEST_F(ConsolidationRun, WithoutTheMcpServerTheAgentStillStartsWithoutItsTools) {
  steps(json::array({{{"print", "no tools\n"}}}));
  auto started = start_consolidation_session(app_, *state_, root_, kTask, std::nullopt, std::nullopt);
  ASSERT_TRUE(started) << started.error();
  keep_session();
  EXPECT_FALSE(has(argv(), "--mcp-config"));
  EXPECT_EQ(events_of("korvane:consolidation-finished").size(), 1u);
}

TEST_F(ConsolidationRun, StartThatFailsOnTheTriggerPathIsKeptAndAnnounced) {
  // An agent CLI below the minimum version cannot be spawned.
  env("FAKE_CLAUDE_VERSION", "1.0.0 (Claude Code)");
  memory::maybe_trigger_consolidation(app_, root_, kTask, task_state(), std::nullopt, std::nullopt);
  const auto failed = events_of("memory:consolidation-failed");
  ASSERT_EQ(failed.size(), 1u);
  ASSERT_TRUE(support::eventually([&] { return failures().size() == 1u; }));
  EXPECT_EQ(failures()[0].error, failed[0]["error"]);
  EXPECT_EQ(failures()[0].task_id, kTask);
  EXPECT_TRUE(emitted("korvane:consolidation-started").empty());
}

}  // namespace
}  // namespace korvane::memory_consolidation::testing
