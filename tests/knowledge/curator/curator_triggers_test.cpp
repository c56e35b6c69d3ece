// The jobs that start curator runs: the staleness check and its freshness
// rule, the bootstrap after initialisation, the set-up waiter, the refresh a
// project's opening asks for, and a corrupt map, which stops every one of them
// and leaves a failed status.
#include "knowledge/curator/curator_triggers.h"

#include "base/time_text.h"
#include "knowledge/curator/curator_status_changes.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "curator_fixture.h"
#include "agents/pty/session_lookup.h"
#include "reviews/store/curator_staleness.h"
#include "reviews/store/taxonomy_store.h"
#include "support/test_services.h"

namespace korvane::curator::testing {
namespace {

constexpr std::string_view kValidMap =
    R"({"lenses":["security","performance","architecture","refactor"],"areas":[{"key":"core","name":"Core","paths":["src"],"status":"active","addedAt":"2026-01-01T00:00:00Z"}]})";

class CuratorTriggers : public CuratorTest {
 protected:
  void SetUp() override {
    CuratorTest::SetUp();
    steps(json::array({{{"exit", 0}}}));  // a started curator ends at once, without a submission
  }
  void write_map(std::string_view text) {
    support::write_text(korvane() / "reviews" / "taxonomy.json", std::string(text));
  }
  void write_scan_status(std::string_view folder, std::string_view word) {
    support::write_text(korvane() / std::string(folder) / "status.json",
                        R"({"status":")" + std::string(word) + R"(","startedAt":"2026-01-01T00:00:00Z"})");
  }
  // Whether a run started: its session is the status's, and its agent was spawned.
  bool a_run_started() {
    if (!support::eventually([&] { return recorded(); })) return false;
    // The status names the run only once its agent has spawned, and the agent may record its
    // start before that: wait for the run's own end (without a submission), not for whatever
    // the status held before it.
    return support::eventually([&] {
      const auto ended = status();
      return ended.session_id.has_value() && ended.status != records::kCuratorRunning &&
             ended.error == std::string(kCuratorRunWithoutSubmission);
    });
  }
  records::CuratorStatus completed_run(std::int64_t age_seconds, std::optional<std::string> fingerprint) {
    records::CuratorStatus done;
    done.status = "completed";
    done.started_at = format_utc_seconds(std::time(nullptr) - age_seconds - 60);
    done.completed_at = format_utc_seconds(std::time(nullptr) - age_seconds);
    done.session_id = "earlier-run";
    done.source_fingerprint = std::move(fingerprint);
    done.submission_recorded = true;
    return done;
  }
};

TEST_F(CuratorTriggers, TheStalenessCheckRunsTheCuratorOnlyOverAStaleMap) {
  write_map(kValidMap);
  const std::string now_print = project_knowledge::project_source_fingerprint(root_);
  struct Case {
    std::string name;
    records::CuratorStatus stored;
    bool starts;
  };
  auto unparsable = completed_run(60, now_print);
  unparsable.completed_at = "yesterday";
  std::vector<Case> cases{
      {"six days old, same fingerprint", completed_run(6 * 86400, now_print), false},
      {"seven days old", completed_run(7 * 86400, now_print), true},
      {"another fingerprint", completed_run(60, std::string("0123")), true},
      {"an unparsable completion time", unparsable, true},
      {"a failed run",
       [] {
         records::CuratorStatus s;
         s.status = "failed";
         return s;
       }(),
       true},
  };
  for (auto& c : cases) {
    forget_record();
    write_status(c.stored);
    // A gate of its own each: every case stands for the first stale refresh.
    project_knowledge::LaunchBackoff first_refresh;
    refresh_curator_staleness(app_, *state_, signed_in, first_refresh);
    if (c.starts) {
      EXPECT_TRUE(a_run_started()) << c.name;
    } else {
      EXPECT_FALSE(recorded()) << c.name;
      EXPECT_EQ(status(), c.stored) << c.name;
    }
  }
}

TEST_F(CuratorTriggers, ACuratorThatKeepsFailingIsStartedOncePerWaitNotPerTask) {
  write_map(kValidMap);
  std::chrono::steady_clock::time_point now{};
  project_knowledge::LaunchBackoff backoff({.first_wait = 10min, .longest_wait = 6h}, [&] { return now; });
  records::CuratorStatus failed;
  failed.status = "failed";
  write_status(failed);
  // Each refresh stands for a task created; every run ends without a submission.
  const auto created_tasks = [&](int count) {
    int started = 0;
    for (int task = 0; task < count; ++task) {
      const auto before = status().session_id;
      refresh_curator_staleness(app_, *state_, signed_in, backoff);
      // A start writes its session into the status before it returns.
      if (status().session_id != before) {
        ++started;
        EXPECT_EQ(settled().status, "failed");
      }
      now += 1min;
    }
    return started;
  };
  EXPECT_EQ(created_tasks(9), 1) << "one start, then the wait of ten minutes";
  EXPECT_EQ(created_tasks(19), 1) << "the next wait is twice as long";
  EXPECT_EQ(created_tasks(1), 0);

  // A run that completed ends the back-off: the next stale map starts one at once.
  write_status(completed_run(60, std::string("another fingerprint")));
  EXPECT_EQ(created_tasks(1), 1);
}

TEST_F(CuratorTriggers, WithADefaultProfileTheStalenessCheckChangesNothing) {
  support::write_text(korvane() / "project.md", "# Project\n\n> This is a default project profile.\n");
  records::CuratorStatus stale;
  stale.status = "running";
  stale.session_id = "gone-session";
  write_status(stale);
  refresh_curator_staleness(app_, *state_, signed_in);
  EXPECT_FALSE(recorded());
  EXPECT_EQ(status(), stale) << "not even the stale running status is repaired";
  EXPECT_FALSE(bootstrap_curator_after_init(app_, *state_, signed_in));
}

TEST_F(CuratorTriggers, ACorruptMapStopsEveryTriggerAndLeavesAFailedStatus) {
  write_map("{\"lenses\": [");
  const auto expect_corrupt_failure = [&](const std::string& trigger) {
    const records::CuratorStatus failed = status();
    EXPECT_EQ(failed.status, "failed") << trigger;
    ASSERT_TRUE(failed.error) << trigger;
    EXPECT_TRUE(failed.error->starts_with("taxonomy_corrupt: taxonomy.json is corrupt or not valid taxonomy JSON: "))
        << trigger << ": " << *failed.error;
    EXPECT_TRUE(failed.started_at && failed.completed_at) << trigger;
    EXPECT_FALSE(failed.session_id) << trigger;
    EXPECT_FALSE(recorded()) << trigger << " started an agent";
    ASSERT_TRUE(reviews::write_curator_status(korvane(), records::CuratorStatus{}));
  };
  refresh_curator_staleness(app_, *state_, signed_in);
  expect_corrupt_failure("the staleness check");
  EXPECT_FALSE(bootstrap_curator_after_init(app_, *state_, signed_in));
  expect_corrupt_failure("the bootstrap after initialisation");
  write_scan_status("project-profile", "completed");
  write_scan_status("design-system", "completed");
  agent_monitors::MonitorClock clock(app_);
  await_setup_then_bootstrap_curator(clock, root_, signed_in);
  expect_corrupt_failure("the set-up waiter");
  EXPECT_EQ(support::read_text(korvane() / "reviews" / "taxonomy.json"), "{\"lenses\": [") << "never overwritten";
  EXPECT_TRUE(curator_events().empty());
}

TEST_F(CuratorTriggers, TheBootstrapAfterInitialisationRunsOnlyWithoutAMap) {
  write_map(kValidMap);
  EXPECT_FALSE(bootstrap_curator_after_init(app_, *state_, signed_in)) << "a map exists";
  write_map(" \n");
  ASSERT_TRUE(bootstrap_curator_after_init(app_, *state_, signed_in)) << "a blank file is no map";
  EXPECT_TRUE(support::eventually([&] { return recorded(); }));
  EXPECT_TRUE(a_run_started());
}

TEST_F(CuratorTriggers, TheSetUpWaiterStartsTheFirstRunOnceBothScansHaveEnded) {
  agent_monitors::MonitorClock clock(app_);
  // A scan that never reaches an end: the waiter gives up after its polls and starts nothing.
  write_scan_status("project-profile", "completed");
  await_setup_then_bootstrap_curator(clock, root_, signed_in);
  EXPECT_FALSE(recorded());
  EXPECT_EQ(status().status, "not_started");

  write_scan_status("design-system", "running");
  await_setup_then_bootstrap_curator(clock, root_, signed_in);
  EXPECT_FALSE(recorded());

  // A valid map: both scans ended, yet no run.
  write_scan_status("design-system", "failed");
  write_map(kValidMap);
  await_setup_then_bootstrap_curator(clock, root_, signed_in);
  EXPECT_FALSE(recorded());

  // Another project open by now, one where a run could start (a profile, no map):
  // the waiter was for this project and starts nothing over there.
  fs::remove(korvane() / "reviews" / "taxonomy.json");
  const fs::path other = root_ / "other-project";
  support::write_text(other / ".korvane" / "project.md", "# Other\n\nAnother small project.\n");
  ASSERT_TRUE(state_->set_repo_path(other));
  await_setup_then_bootstrap_curator(clock, root_, signed_in);
  EXPECT_EQ(reviews::load_curator_status(other / ".korvane").status, "not_started");
  EXPECT_FALSE(recorded());
  ASSERT_TRUE(state_->set_repo_path(root_));

  // Profile completed and design system failed both count as ended; no map: a run.
  await_setup_then_bootstrap_curator(clock, root_, signed_in);
  EXPECT_TRUE(a_run_started());
}

TEST_F(CuratorTriggers, ADesignScanThatNeverStartedDoesNotHoldTheWaiter) {
  agent_monitors::MonitorClock clock(app_);
  write_scan_status("project-profile", "completed");
  // The design-system run was refused at set-up: its status stays "not_started" for good.
  await_setup_then_bootstrap_curator(clock, root_, signed_in, {.profile = true, .design = false});
  EXPECT_TRUE(a_run_started());
}

TEST_F(CuratorTriggers, OpeningAProjectRunsTheRefreshOfTheServices) {
  reviews::refresh_curator_staleness(app_);
  EXPECT_EQ(status().status, "not_started") << "the services have no refresh yet";
  support::change_services(
      *state_, [](app_services::Services& services) { services.curator_open_refresh = curator_open_refresh(); });
  write_map("{broken");
  reviews::refresh_curator_staleness(app_);
  EXPECT_EQ(status().status, "failed") << "the refresh ran its checks";
  EXPECT_FALSE(recorded());
}

}  // namespace
}  // namespace korvane::curator::testing
