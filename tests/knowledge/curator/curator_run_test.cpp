// Curator runs with the stand-in agent CLI against the real tools: a run that
// fetches its context and submits completes with the launch's fingerprint, one
// that ends without submitting fails, one that lingers after submitting is
// stopped after the grace, a status settled elsewhere leaves the agent alone,
// and two triggers at once start one agent.
#include <future>

#include "knowledge/curator/curator_status_changes.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "curator_fixture.h"
#include "reviews/store/taxonomy_store.h"
#include "platform/process_values/process_values.h"
#include "agents/pty/session_lookup.h"
#include "support/session_processes.h"
#include "support/monitor_polls.h"

namespace korvane::curator::testing {
namespace {

TEST_F(CuratorTest, ARunThatFetchesItsContextAndSubmitsCompletesWithTheLaunchFingerprint) {
  serve_real_tools();
  steps(json::array({fetch_context(), submit_one_area(), {{"exit", 0}}}));
  const std::string fingerprint = project_knowledge::project_source_fingerprint(root_);
  auto started = start();
  ASSERT_TRUE(started) << started.error();

  const auto args = argv();
  EXPECT_EQ(args.at(0), "-p");
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(args, "--max-turns"), "200");
  EXPECT_EQ(option(args, "--model"), "sonnet");
  EXPECT_EQ(option(args, "--effort"), "medium");
  EXPECT_EQ(option(args, "--disallowedTools"), "Edit,Write,MultiEdit,NotebookEdit,WebSearch,WebFetch");
  EXPECT_TRUE(has(args, "--exclude-dynamic-system-prompt-sections"));
  EXPECT_TRUE(has(args, curator_initial_prompt()));
  EXPECT_EQ(record()["cwd"], root_.string());

  const records::CuratorStatus ended = settled();
  EXPECT_EQ(ended.status, "completed");
  EXPECT_EQ(ended.session_id, *started);
  EXPECT_EQ(ended.source_fingerprint, fingerprint);
  EXPECT_FALSE(ended.error);
  EXPECT_TRUE(ended.submission_recorded);
  EXPECT_EQ(ended.merge_summary, "added 1, retired 0, reactivated 0, updated 0, unchanged 0");
  EXPECT_TRUE(ended.started_at && ended.completed_at);

  const json results = record()["toolResults"];
  ASSERT_EQ(results.size(), 2u) << results.dump();
  const std::string context = results[0]["result"]["content"][0]["text"];
  EXPECT_TRUE(context.starts_with("# Curator Working Context")) << context;
  EXPECT_NE(context.find("No map exists yet — this is the first scan (a fresh project)."), std::string::npos);
  EXPECT_NE(context.find("A small test project."), std::string::npos);
  EXPECT_FALSE(results[1]["result"].value("isError", false)) << results[1].dump();
  auto map = reviews::load_taxonomy(root_);
  ASSERT_TRUE(map && *map);
  ASSERT_EQ((*map)->areas.size(), 1u);
  EXPECT_EQ((*map)->areas[0].key, "core");

  EXPECT_TRUE(support::eventually([&] { return curator_events().size() == 2; }));
  const auto events = curator_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (json{{"status", "running"}, {"sessionId", *started}}));
  EXPECT_EQ(events[1], (json{{"status", "completed"}, {"sessionId", *started}}));
}

TEST_F(CuratorTest, ARunThatEndsWithoutSubmittingFails) {
  serve_real_tools();
  steps(json::array({fetch_context(), {{"exit", 0}}}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  const records::CuratorStatus ended = settled();
  EXPECT_EQ(ended.status, "failed");
  EXPECT_EQ(ended.error, "Curator run ended without a taxonomy submission");
  EXPECT_EQ(ended.session_id, *started);
  EXPECT_FALSE(ended.source_fingerprint) << "a failed run never counts as fresh";
  EXPECT_FALSE(ended.submission_recorded);
  EXPECT_TRUE(support::eventually([&] { return curator_events().size() == 2; }));
  EXPECT_EQ(curator_events().back(), (json{{"status", "failed"},
                                           {"error", "Curator run ended without a taxonomy submission"},
                                           {"sessionId", *started}}));
}

TEST_F(CuratorTest, AnAgentThatLingersAfterSubmittingIsStoppedAfterTheGraceAndCompletes) {
  serve_real_tools();
  steps(json::array({submit_one_area(), {{"waitForever", true}}}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(support::eventually([&] { return status().submission_recorded; }));
  // Two whole polls of the monitor, or its end.
  ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
  EXPECT_EQ(status().status, "running") << "settled only once the grace has passed";
  ASSERT_TRUE(grace_clock_.advance_until([&] { return status().status != records::kCuratorRunning; }, 300ms));
  const records::CuratorStatus ended = settled();
  EXPECT_EQ(ended.status, "completed");
  EXPECT_TRUE(ended.source_fingerprint);
  EXPECT_FALSE(in_manager(*started)) << "the monitor took the session out of the manager";
  // The end-of-test scan checks that the agent's whole tree is gone.
}

TEST_F(CuratorTest, AStatusSettledElsewhereLeavesTheAgentAndTheStatusAlone) {
  steps(json::array({{{"waitForever", true}}}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  // A newer run's "running" record, then a settled one: neither is this monitor's run.
  for (const std::string_view word : {"running", "completed"}) {
    records::CuratorStatus elsewhere;
    elsewhere.status = std::string(word);
    elsewhere.session_id = "another-run";
    write_status(elsewhere);
    // Two whole polls of the monitor, or its end.
    ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
    EXPECT_TRUE(in_manager(*started)) << word;
    EXPECT_EQ(status(), elsewhere) << word;
  }
  pty::kill_session_by_id(*state_->pty_manager.lock(), *started);
  ASSERT_TRUE(support::eventually([&] { return !in_manager(*started); }));
  // Two whole polls of the monitor, or its end.
  ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
  EXPECT_EQ(status().status, "completed");
  EXPECT_EQ(status().session_id, "another-run") << "the ended monitor wrote nothing";
  EXPECT_EQ(curator_events().size(), 1u) << "only the run's start was told";
}

TEST_F(CuratorTest, TwoTriggersAtOnceStartOneCurator) {
  steps(json::array({{{"waitForever", true}}}));
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  auto trigger = [&] {
    gate.wait();
    return run_matrix_curator(app_, *state_, signed_in);
  };
  auto first = std::async(std::launch::async, trigger);
  auto second = std::async(std::launch::async, trigger);
  go.set_value();
  std::vector<Result<std::string>> outcomes{first.get(), second.get()};
  std::vector<std::string> started;
  std::vector<std::string> refused;
  for (auto& outcome : outcomes) {
    if (outcome) {
      registered(*outcome);
      started.push_back(*outcome);
    } else {
      refused.push_back(outcome.error());
    }
  }
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(refused, std::vector<std::string>{"Curator run is already running"});
  EXPECT_EQ(status().session_id, started[0]);
  EXPECT_EQ(state_->pty_manager.lock()->count_live_sessions(), 1u);
  pty::kill_session_by_id(*state_->pty_manager.lock(), started[0]);
  EXPECT_EQ(settled().status, "failed");
}

TEST_F(CuratorTest, RefusalsBeforeAnySpawn) {
  // Sign-in not confirmed: the failed status, the coded error, no event, no agent.
  auto unconfirmed = start([](const fs::path&) { return agent_cli::ClaudeSigninStatus{false, "unauthenticated", {}}; });
  ASSERT_FALSE(unconfirmed);
  EXPECT_EQ(unconfirmed.error(), "SIGNIN_UNCONFIRMED: sign-in not confirmed (unauthenticated)");
  EXPECT_EQ(status().status, "failed");
  EXPECT_EQ(status().error, "signin_unconfirmed:unauthenticated");
  EXPECT_TRUE(status().started_at && status().completed_at);
  EXPECT_FALSE(status().session_id);

  // Every slot busy: refused, and the status file is not touched.
  const records::CuratorStatus before = status();
  set_session_cap(1);
  add_session("busy-session", "implementation", support::kTaskId);
  auto busy = start();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "All agent slots busy (1/1). Retry later.");
  EXPECT_EQ(status(), before);
  EXPECT_FALSE(recorded()) << "no agent was started";
  EXPECT_TRUE(curator_events().empty());
}

TEST_F(CuratorTest, ARunningStatusWhoseSessionIsGoneDoesNotBlockANewRun) {
  records::CuratorStatus dead;
  dead.status = "running";
  dead.session_id = "dead-session";
  dead.source_fingerprint = "old";
  dead.merge_summary = "old summary";
  write_status(dead);
  steps(json::array({{{"waitForever", true}}}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  const records::CuratorStatus running = status();
  EXPECT_EQ(running.status, "running");
  EXPECT_EQ(running.session_id, *started);
  EXPECT_FALSE(running.source_fingerprint) << "a new run clears the old run's results";
  EXPECT_FALSE(running.merge_summary);
  EXPECT_FALSE(running.submission_recorded);
  EXPECT_EQ(running.owner_device, local_device_id());
  pty::kill_session_by_id(*state_->pty_manager.lock(), *started);
  EXPECT_EQ(settled().status, "failed");
}

}  // namespace
}  // namespace korvane::curator::testing
