// The sync commands that read and change state: the status and the log, the
// offline override, the push reminder's snooze and the readiness checks, with a
// real orchestrator over a real repository and origin.
#include "commands/sync/sync_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "store/config/config_settings.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "git/sync/orchestrator_start.h"
#include "git/sync/sync_log_file.h"
#include "git/worktree/git_fixture.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the sync commands against a configured repository with an origin, first without an
// orchestrator and then with a running one. Commands go in through call, and their effect is read
// back from get_sync_status or from the project's .korvane folder. The orchestrator works
// alongside the test, so a change of mode is awaited by polling. SetUp must finish before
// start_orchestrator, and TearDown waits for the orchestrator to end before the repository goes.
class SyncStatusCommands : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    // The configuration is committed before the origin is made, and the project is opened last,
    // when both are in place.
    write(".korvane/config.yaml", "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n");
    commit_all("configured");
    make_origin();
    ASSERT_TRUE(state_->set_repo_path(repo_));
  }
  void TearDown() override {
    // The handle is copied out before the shutdown, so there is still something to wait on
    // whatever the state holds afterwards. It is empty in the tests that start no orchestrator.
    std::shared_ptr<sync::SyncOrchestratorHandle> handle = *state_->sync_orchestrator.lock();
    sync::shutdown_sync_orchestrator(*state_);
    if (handle) {
      // The orchestrator works in this repository, so it has to end before the base class takes
      // the folder down.
      EXPECT_TRUE(handle->wait_ended(60s));
    }
    GitRepoTest::TearDown();
  }
  void start_orchestrator() {
    // An hour between polls keeps the periodic poll out of a test that lasts seconds, so a change
    // of status comes from start-up or from a command.
    sync::ensure_sync_orchestrator(*state_, repo_, shell_, std::string("main"),
                                   [](sync::SyncOrchestratorConfig& config) { config.poll_interval = 1h; });
  }
  support::CommandAnswer call(const std::string& name, const std::string& args = "{}") {
    return support::call_command(dispatch_sync_command, shell_, name, args);
  }
  // Waits for the orchestrator's start-up to have probed readiness.
  nlohmann::json probed_status() {
    nlohmann::json status;
    // Waits up to 600 times 50 ms, which is 30 seconds. When the time runs out the last status is
    // returned, and the caller's expectations then fail with it.
    for (int i = 0; i < 600; ++i) {
      status = call("get_sync_status").value();
      if (!status["readiness"]["checkedAt"].get<std::string>().empty()) break;
      std::this_thread::sleep_for(50ms);
    }
    return status;
  }

  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
};

TEST_F(SyncStatusCommands, WithoutAnOrchestratorOnlyTheLogAndTheProbeAnswer) {
  for (const char* name : {"get_sync_status", "run_readiness_probes"}) {
    auto answer = call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value(), std::string(kSyncNotRunning)) << name;
  }
  // The argument decodes correctly, so the refusal comes from the missing orchestrator.
  EXPECT_EQ(call("snooze_push_nudge", R"({"seconds": 60})").value(), std::string(kSyncNotRunning));
  EXPECT_EQ(call("get_sync_log").json, "[]");

  // The override is stored before the orchestrator is asked, so it survives.
  auto offline = call("set_offline_mode", R"({"enabled": true})");
  EXPECT_FALSE(offline.ok);
  EXPECT_EQ(offline.value(), std::string(kSyncNotRunning));
  // Read from the project's configuration, which shows that the refused command had already stored
  // the override.
  EXPECT_TRUE(config::configured_offline_override(repo_ / ".korvane"));

  // This probe takes its repository and branch from the arguments and needs no orchestrator. The
  // spaces around `main` must not make it fail.
  auto probe =
      call("probe_publish_readiness", R"({"repoPath": ")" + repo_.string() + R"(", "baseBranch": "  main  "})");
  ASSERT_TRUE(probe.ok) << probe.json;
  EXPECT_TRUE(probe.value()["overallOk"].get<bool>()) << probe.json;
}

TEST_F(SyncStatusCommands, TheLogAnswersTheNewestEntriesOldestFirst) {
  std::vector<records::SyncOutcome> entries;
  // Writes seven entries, n0 the oldest and n6 the newest.
  for (int i = 0; i < 7; ++i)
    entries.push_back(records::outcome::SoftFailure{"n" + std::to_string(i), "2026-01-01T00:00:00Z"});
  ASSERT_TRUE(sync::write_sync_log(repo_ / ".korvane", entries));
  struct Case {
    std::string args;
    std::vector<std::string> messages;
  };
  // The limit counts from the newest end but keeps the stored order: 2 of 7 gives n5 and n6. A
  // limit above the number of entries, or a null one, gives all seven.
  const std::vector<Case> cases = {
      {R"({"limit": 0})", {}},
      {R"({"limit": 2})", {"n5", "n6"}},
      {R"({"limit": 500})", {"n0", "n1", "n2", "n3", "n4", "n5", "n6"}},
      {R"({"limit": null})", {"n0", "n1", "n2", "n3", "n4", "n5", "n6"}},
  };
  for (const Case& c : cases) {
    auto answer = call("get_sync_log", c.args);
    ASSERT_TRUE(answer.ok) << answer.json;
    std::vector<std::string> messages;
    for (const auto& entry : answer.value()) messages.push_back(entry["message"]);
    EXPECT_EQ(messages, c.messages) << c.args;
  }
  EXPECT_FALSE(call("get_sync_log", R"({"limit": -1})").ok);
  // A log that cannot be parsed reads as an empty one and is not an error.
  worktree::testing::write_text(repo_ / ".korvane/sync-log.json", "not json");
  EXPECT_EQ(call("get_sync_log").json, "[]");
}

TEST_F(SyncStatusCommands, TheStatusTheOverrideAndTheSnoozeReachTheRunningOrchestrator) {
  start_orchestrator();
  nlohmann::json status = probed_status();
  EXPECT_EQ(status["mode"]["kind"], "online") << status.dump();
  EXPECT_EQ(status["baseBranch"], "main");
  EXPECT_TRUE(status["readiness"]["overallOk"].get<bool>());

  EXPECT_EQ(call("set_offline_mode", R"({"enabled": true})").json, "null");
  EXPECT_TRUE(config::configured_offline_override(repo_ / ".korvane"));
  // The command returns before the mode has to have changed, so the status is asked for again
  // until it shows the change, for 30 seconds at most.
  for (int i = 0; i < 600 && status["mode"]["kind"] != "offline"; ++i) {
    std::this_thread::sleep_for(50ms);
    status = call("get_sync_status").value();
  }
  EXPECT_EQ(status["mode"]["reason"]["kind"], "userOverride") << status.dump();

  // The probe's own run answers; the orchestrator keeps the override.
  auto probe = call("run_readiness_probes");
  ASSERT_TRUE(probe.ok) << probe.json;
  EXPECT_TRUE(probe.value()["overallOk"].get<bool>());
  EXPECT_EQ(call("dismiss_onboarding_to_offline").json, "null");

  EXPECT_EQ(call("snooze_push_nudge", R"({"seconds": 3600})").json, "null");
  // The snooze is visible in the first status after the command, with no polling.
  EXPECT_FALSE(call("get_sync_status").value()["pushNudgeSnoozedUntil"].is_null());
  // This is 2^64 - 1, the largest unsigned 64-bit number. It is refused although it fits the type.
  auto too_long = call("snooze_push_nudge", R"({"seconds": 18446744073709551615})");
  EXPECT_FALSE(too_long.ok);

  EXPECT_EQ(call("set_offline_mode", R"({"enabled": false})").json, "null");
  for (int i = 0; i < 600 && status["mode"]["kind"] != "online"; ++i) {
    std::this_thread::sleep_for(50ms);
    status = call("get_sync_status").value();
  }
  EXPECT_EQ(status["mode"]["kind"], "online");
  // Going back online also has to clear the stored override, or the next start would read it
  // again.
  EXPECT_FALSE(config::configured_offline_override(repo_ / ".korvane"));
}

}  // namespace
}  // namespace korvane::commands
