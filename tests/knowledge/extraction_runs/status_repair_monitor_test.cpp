// The status commands' repair of a "running" record whose session this
// window's terminal manager does not hold never overrules a monitor that still
// watches the run: not one of this window (its agent gone, its settling not yet
// done), not one of another window; the monitor then settles the run itself,
// worktree assets included. A claim whose process died counts for nothing.
#include <gmock/gmock.h>

#include <optional>
#include <thread>

#include "agents/monitors/monitor_thread.h"
#include "store/config/config_file.h"
#include "extraction_fixture.h"
#include "knowledge/extraction_runs/design_extraction.h"
#include "knowledge/extraction_runs/ops_rules_extraction.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "knowledge/extraction_runs/profile_monitor.h"
#include "knowledge/extraction_runs/run_monitor_claim.h"
#include "platform/process.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "support/build_paths.h"
#include "support/text_files.h"
#include "base/time_text.h"
#include "knowledge/extraction_runs/status_files.h"

namespace korvane::extraction_runs::testing {
namespace {

constexpr std::string_view kProfileTheAgentWrote =
    "---\nkorvane:\n  version: 1\n  source: extracted\n---\n\n# Project Profile\n\nA command-line tool in C++.\n";

class StatusRepairMonitorTest : public ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    make_repository();
    support::write_text(root_ / ".gitignore", ".env\n");
    support::write_text(root_ / ".env", "TOKEN=local\n");
    scaffold();
  }
  static records::ProfileExtractionStatus running_profile(const std::string& session) {
    records::ProfileExtractionStatus running;
    running.status = "running";
    running.started_at = "2026-01-02T03:04:05Z";
    running.session_id = session;
    return running;
  }
};

TEST_F(StatusRepairMonitorTest, NoKindOfRunIsSettledWhileItsMonitorStillClaimsIt) {
  records::ExtractionStatus design;
  design.status = "running";
  design.session_id = "design-session";
  ASSERT_TRUE(write_design_extraction_status(korvane(), design));
  records::OpsRulesStatus ops;
  ops.status = "running";
  ops.session_id = "ops-session";
  ASSERT_TRUE(write_ops_rules_status(korvane(), ops));
  ASSERT_TRUE(write_profile_status(korvane(), running_profile("profile-session")));

  std::optional<RunMonitorClaim> claims[] = {*claim_run_monitor(*state_, korvane(), kDesignFolder, "design-session"),
                                             *claim_run_monitor(*state_, korvane(), kOpsRulesFolder, "ops-session"),
                                             *claim_run_monitor(*state_, korvane(), kProfileFolder, "profile-session")};
  EXPECT_EQ(design_extraction_status(*state_)->status, "running");
  EXPECT_EQ(ops_rules_extraction_status(*state_)->status, "running");
  EXPECT_EQ(profile_extraction_status(*state_)->status, "running");
  EXPECT_EQ(read_profile_status(korvane()), running_profile("profile-session")) << "nothing written";

  // Monitors that stopped watching (their program ended) leave the runs to the repair.
  for (auto& claim : claims) claim->release();
  EXPECT_EQ(design_extraction_status(*state_)->error, "Extraction was interrupted");
  EXPECT_EQ(ops_rules_extraction_status(*state_)->error, "Operational-rules extraction was interrupted");
  EXPECT_EQ(profile_extraction_status(*state_)->error, "Project setup was interrupted");
}

TEST_F(StatusRepairMonitorTest, AMonitorWhoseAgentIsGoneSettlesTheRunItselfWithTheWorktreeAssets) {
  const std::string fingerprint = project_knowledge::project_source_fingerprint(root_);
  auto claim = claim_run_monitor(*state_, korvane(), kProfileFolder, "ended-session");
  ASSERT_TRUE(claim) << claim.error();
  ASSERT_TRUE(write_profile_status(korvane(), running_profile("ended-session")));
  // The agent wrote its profile and ended; its session is no longer held here.
  support::write_text(korvane() / "project.md", std::string(kProfileTheAgentWrote));

  const auto polled = profile_extraction_status(*state_);
  ASSERT_TRUE(polled) << polled.error();
  EXPECT_EQ(polled->status, "running") << "the page's poll leaves the run to its monitor";
  EXPECT_FALSE(config::stored_worktree_assets(korvane()));

  // The monitor's next poll, on this thread: it finds the session gone and settles.
  agent_monitors::MonitorClock clock(app_);
  watch_profile_extraction(clock, ProfileWatch{korvane(), "ended-session", fingerprint, *claim});
  claim->release();
  const records::ProfileExtractionStatus ended = read_profile_status(korvane());
  EXPECT_EQ(ended.status, "completed");
  EXPECT_EQ(ended.source_fingerprint, fingerprint);
  EXPECT_FALSE(ended.error);
  EXPECT_EQ(config::stored_worktree_assets(korvane()), (config::TextList{".env"}));
  EXPECT_EQ(profile_extraction_status(*state_)->status, "completed");
}

TEST_F(StatusRepairMonitorTest, AnotherWindowsMonitorHoldsOffTheRepairUntilItsProcessEnds) {
  const fs::path claimed = root_ / "claimed";
  const fs::path release = root_ / "release";
  ASSERT_TRUE(write_profile_status(korvane(), running_profile("other-window-session")));
  std::optional<Result<platform::ProcessResult>> other;
  std::thread window([&] {
    other = platform::run_process({.program = support::build_bin_dir() + "/run_monitor_claimer",
                                   .args = {korvane().string(), std::string(kProfileFolder), "other-window-session",
                                            claimed.string(), release.string()},
                                   .time_limit = std::chrono::milliseconds(120000)});
  });
  ASSERT_TRUE(support::eventually([&] { return fs::exists(claimed); }, 60s));

  EXPECT_EQ(profile_extraction_status(*state_)->status, "running");
  auto again = start_profile_extraction(app_, *state_, signed_in);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Project setup is already running") << "the other window's run is not started twice";

  // That window ends without a word (its lock file stays behind): the run is unwatched now.
  support::write_text(release, "go");
  window.join();
  ASSERT_TRUE(other && other->has_value());
  EXPECT_TRUE((*other)->success()) << (*other)->err;
  const auto repaired = profile_extraction_status(*state_);
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ(repaired->status, "failed");
  EXPECT_EQ(repaired->error, "Project setup was interrupted");
}

// A rules run whose window is killed mid-run leaves its "running" record over
// a rules.json that was there before it began (the empty rules of a set-up, an
// earlier run's): that file is not the run's output, so the run was interrupted.
TEST_F(StatusRepairMonitorTest, AKilledRulesRunOverEarlierRulesIsInterrupted) {
  support::write_text(root_ / "CLAUDE.md", "# House rules\n\n- Run the tests.\n");
  const fs::path rules = korvane() / "ops-rules" / "rules.json";
  struct Case {
    std::string_view what;
    std::string_view text;
    std::chrono::seconds age;
  };
  const Case cases[] = {
      {"the empty rules written just before the run", kEmptyOpsRulesText, 0s},
      {"an earlier run's rules",
       R"({"rules": [{"id": "r", "category": "testing", "summary": "s", "detail": "d",)"
       R"( "stages": ["review"]}]})",
       3600s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::write_text(rules, std::string(c.text));
    fs::last_write_time(rules, fs::file_time_type::clock::now() - c.age);
    const std::string session = "killed-run-" + std::to_string(c.age.count());
    const fs::path claimed = root_ / ("claimed-" + session);
    const fs::path release = root_ / ("release-" + session);
    std::optional<Result<platform::ProcessResult>> window_end;
    std::thread window([&] {
      window_end = platform::run_process(
          {.program = support::build_bin_dir() + "/run_monitor_claimer",
           .args = {korvane().string(), std::string(kOpsRulesFolder), session, claimed.string(), release.string()},
           .time_limit = std::chrono::milliseconds(120000)});
    });
    ASSERT_TRUE(support::eventually([&] { return fs::exists(claimed); }, 60s));
    records::OpsRulesStatus running;
    running.status = "running";
    running.started_at = now_iso8601();
    running.session_id = session;
    running.source_hash = "hash-of-the-run-before";
    ASSERT_TRUE(write_ops_rules_status(korvane(), running));
    EXPECT_EQ(ops_rules_extraction_status(*state_)->status, "running");

    support::write_text(release, "go");
    window.join();
    ASSERT_TRUE(window_end && window_end->has_value());
    const auto repaired = ops_rules_extraction_status(*state_);
    ASSERT_TRUE(repaired) << repaired.error();
    EXPECT_EQ(repaired->status, "failed");
    EXPECT_EQ(repaired->error, "Operational-rules extraction was interrupted");
    EXPECT_EQ(repaired->source_hash, "hash-of-the-run-before") << "the rules are not taken as fresh";
    EXPECT_EQ(read_ops_rules_status(korvane()), *repaired);
  }
}

}  // namespace
}  // namespace korvane::extraction_runs::testing
