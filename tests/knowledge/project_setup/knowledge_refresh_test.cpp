// The knowledge refresh after a task's creation: each of the operational rules
// and the project profile runs again only when what it was made from changed
// or it is a week old; a failed run is always retried, and a project without
// instruction files never gets a rules run.
#include <atomic>
#include <chrono>
#include <thread>

#include "base/time_text.h"
#include "knowledge/project_knowledge/instruction_files.h"
#include "knowledge/project_knowledge/launch_backoff.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "knowledge/project_setup/knowledge_refresh.h"
#include "knowledge/project_setup/setup_in_progress.h"
#include "setup_fixture.h"

namespace korvane::project_setup::testing {
namespace {

using std::chrono::hours;

// A negative count gives a time in the future: days_ago(-2) is 48 hours from now.
std::string days_ago(int days) {
  const auto then = std::chrono::system_clock::now() - hours(24 * days);
  return format_utc_seconds(std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch()).count());
}

// Drives the refresh from status files written by hand, so no earlier run has to be played. A
// seeded status carries no session id, which makes a session id read afterwards the proof that
// this refresh launched the run.
class RefreshTest : public SetupTest {
 protected:
  // Gives both runs the same status, completion time and kind of digest; nullopt leaves the digest
  // or the time unset. "current" is worked out at the moment of the call, and the rules hash is
  // dereferenced unchecked, so a test using "current" must call give_instruction_file() first.
  void seed(const std::string& status, std::optional<std::string> digest, std::optional<std::string> completed) {
    records::OpsRulesStatus rules;
    rules.status = status;
    rules.completed_at = completed;
    rules.source_hash =
        digest ? std::optional(*digest == "current" ? *project_knowledge::ops_rules_source_hash(root_) : *digest)
               : std::nullopt;
    ASSERT_TRUE(extraction_runs::write_ops_rules_status(korvane(), rules));
    records::ProfileExtractionStatus profile;
    profile.status = status;
    profile.completed_at = completed;
    profile.source_fingerprint =
        digest ? std::optional(*digest == "current" ? project_knowledge::project_source_fingerprint(root_) : *digest)
               : std::nullopt;
    ASSERT_TRUE(extraction_runs::write_profile_status(korvane(), profile));
  }
  // Whether each run was started again: the seeded statuses name no session,
  // a started run's does (it may have settled already).
  std::pair<bool, bool> refreshed() {
    refresh_stale_project_knowledge(app_, *state_, root_, signed_in, signed_in);
    return {extraction_runs::read_ops_rules_status(korvane()).session_id.has_value(),
            extraction_runs::read_profile_status(korvane()).session_id.has_value()};
  }
  // Either end will do, completed or failed. A run still going could write its own end over the
  // next seed, so tests that launch agents wait here before they seed again or finish.
  void let_agents_end() {
    EXPECT_TRUE(support::eventually([&] { return rules_status() != "running" && profile_status() != "running"; }));
  }
};

TEST_F(RefreshTest, EachRunStartsAgainOnlyWhenItsSourceChangedOrItIsAWeekOld) {
  give_instruction_file();
  struct Case {
    const char* name;
    std::string status;
    std::optional<std::string> digest;  // "current": the project's own now
    std::optional<std::string> completed;
    bool again;
  };
  // Every row is seeded into both runs and expects one answer for both. The ages sit on either
  // side of the seven-day limit: six days with an unchanged source is kept, eight days is not.
  // "0000" stands for a digest that differs from the project's, and an unreadable time counts as
  // stale while a future one counts as recent.
  const std::vector<Case> cases{
      {"completed six days ago from what the project is now", "completed", "current", days_ago(6), false},
      {"completed eight days ago", "completed", "current", days_ago(8), true},
      {"completed from another source", "completed", "0000", days_ago(1), true},
      {"a completion time that does not parse", "completed", "current", "yesterday", true},
      {"a completion time in the future", "completed", "current", days_ago(-2), false},
      {"a failed run, which records no source", "failed", std::nullopt, days_ago(1), true},
  };
  for (const auto& c : cases) {
    seed(c.status, c.digest, c.completed);
    const auto [rules, profile] = refreshed();
    EXPECT_EQ(rules, c.again) << c.name << ": operational rules";
    EXPECT_EQ(profile, c.again) << c.name << ": project profile";
    let_agents_end();
  }
}

TEST_F(RefreshTest, AProjectWithoutInstructionFilesNeverGetsARulesRun) {
  // Both runs are seeded as failed, which alone would start them again. The profile run does
  // start, so the missing rules run comes from the missing instruction file and not from a refresh
  // that did nothing.
  seed("failed", std::nullopt, std::nullopt);
  const auto [rules, profile] = refreshed();
  EXPECT_FALSE(rules);
  EXPECT_TRUE(profile);
  let_agents_end();
}

TEST_F(RefreshTest, ARefreshDuringTheProjectsSetUpLeavesTheRunsToTheSetUp) {
  give_instruction_file();
  seed("failed", std::nullopt, std::nullopt);
  {
    // Marks the set-up as under way for this block only. The refused refresh leaves the seeded
    // statuses as they were, so the call after the block needs no new seed and differs only in the
    // marker being gone.
    const SetupInProgress under_way(root_);
    EXPECT_EQ(refreshed(), std::make_pair(false, false));
  }
  EXPECT_EQ(refreshed(), std::make_pair(true, true)) << "once the set-up's runs are launched, the refresh runs";
  let_agents_end();
}

TEST_F(RefreshTest, BothStaleRunsShareOneSignInCheck) {
  give_instruction_file();
  seed("failed", std::nullopt, std::nullopt);
  std::atomic<int> checks = 0;
  // Counts each check and then lets it pass. Only the first of the two probes is counted, and the
  // two session ids below show that both runs were launched on that one check.
  const extraction_runs::SigninProbe counting = [&](const fs::path& root) {
    ++checks;
    return signed_in(root);
  };
  refresh_stale_project_knowledge(app_, *state_, root_, counting, signed_in);
  EXPECT_EQ(checks.load(), 1);
  EXPECT_TRUE(extraction_runs::read_ops_rules_status(korvane()).session_id.has_value());
  EXPECT_TRUE(extraction_runs::read_profile_status(korvane()).session_id.has_value());
  let_agents_end();
}

TEST_F(RefreshTest, AProfileRunThatKeepsFailingIsStartedOncePerWaitNotPerTask) {
  // The gate reads this variable as its clock, by reference, so moving it forward passes the wait
  // without sleeping.
  std::chrono::steady_clock::time_point now{};
  project_knowledge::LaunchBackoff profile_gate({.first_wait = std::chrono::minutes(10)}, [&] { return now; });
  project_knowledge::LaunchBackoff curator_gate;
  // One task created: whether the profile run was started; it then fails again.
  const auto task_created = [&] {
    // Seeding again wipes the session id of the previous launch, so the value read below tells of
    // this call alone.
    seed("failed", std::nullopt, std::nullopt);
    refresh_stale_project_knowledge(app_, *state_, root_, signed_in, signed_in, profile_gate, curator_gate);
    const bool started = extraction_runs::read_profile_status(korvane()).session_id.has_value();
    let_agents_end();
    return started;
  };
  // Traced in minutes: a launch at 0 opens a wait of 10, so both calls at 9 are held back, and
  // they do not lengthen the wait, since the call at 10 launches. That second launch doubles the
  // wait to 20, so the call at 29 is still one minute early.
  EXPECT_TRUE(task_created());
  now += std::chrono::minutes(9);
  EXPECT_FALSE(task_created());
  EXPECT_FALSE(task_created());
  now += std::chrono::minutes(1);
  EXPECT_TRUE(task_created()) << "the wait is over";
  now += std::chrono::minutes(19);
  EXPECT_FALSE(task_created()) << "and the next one is twice as long";
}

TEST_F(RefreshTest, ARefreshForAProjectNoLongerOpenStartsNothing) {
  give_instruction_file();
  seed("failed", std::nullopt, std::nullopt);
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  // The refresh below still names root_, as one would that was asked for before the builder
  // switched projects.
  ASSERT_TRUE(state_->set_repo_path(other));
  refresh_stale_project_knowledge(app_, *state_, root_, signed_in, signed_in);
  ASSERT_TRUE(state_->set_repo_path(root_));
  EXPECT_EQ(rules_status(), "failed");
  EXPECT_EQ(profile_status(), "failed");
}

}  // namespace
}  // namespace korvane::project_setup::testing
