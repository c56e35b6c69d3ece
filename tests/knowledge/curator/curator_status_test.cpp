// The curator's status as the front end reads it (get_curator_status): the
// default record, the repair of a "running" status whose session is gone
// (only this device's, and not while another window runs it), and
// get_review_taxonomy's answers.
#include "agents/pty/session_lookup.h"
#include "commands/reviews/curator/review_curator_commands.h"
#include "knowledge/curator/curator_status_changes.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "curator_fixture.h"
#include "platform/process_values/process_values.h"
#include "reviews/store/taxonomy_store.h"
#include "support/command_call.h"
#include "support/other_window.h"
#include "support/session_processes.h"

namespace korvane::curator::testing {
namespace {

// Adds the command side to CuratorTest: requests go through the dispatcher by name, so these tests
// compare the JSON text the front end receives, while status() and status_file() look at what lies
// on disk.
class CuratorStatusCommands : public CuratorTest {
 protected:
  support::CommandAnswer call(const std::string& name) {
    return support::call_command(commands::dispatch_review_curator_command, app_, name);
  }
  fs::path status_file() const { return reviews::curator_status_path(korvane()); }
};

TEST_F(CuratorStatusCommands, WithoutAReadableStatusFileTheStatusIsNotStarted) {
  // The empty text stands for no file at all, since nothing is written for it. It has to come
  // first: the later texts leave a file behind. Each gives the same default answer and not an
  // error.
  for (const std::string& text : {std::string(), std::string("{not json"), std::string("{}")}) {
    if (!text.empty()) support::write_text(status_file(), text);
    const auto answer = call("get_curator_status");
    ASSERT_TRUE(answer.handled && answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"status":"not_started","submissionRecorded":false})") << text;
  }
}

TEST_F(CuratorStatusCommands, AStaleRunningStatusIsRepairedOnlyOnItsOwnDevice) {
  const auto here = local_device_id();
  // Without a device id the first two cases would have no owner and would merely repeat the case
  // of a record without one.
  ASSERT_TRUE(here);
  struct Case {
    std::string name;
    std::optional<std::string> owner;
    bool submitted;
    std::string expected_status;
    std::optional<std::string> expected_error;
  };
  // The owner decides whether a record is repaired, and a missing owner counts as this device. The
  // submission then decides the outcome: recorded, the run ends as completed; not recorded, as
  // failed with an error.
  const std::vector<Case> cases{
      {"this device, no submission", here, false, "failed", "Curator run was interrupted"},
      {"this device, submitted", here, true, "completed", std::nullopt},
      {"a record without owner", std::nullopt, false, "failed", "Curator run was interrupted"},
      {"another device", std::string("01HOTHERDEVICE0000000000000"), false, "running", std::nullopt},
  };
  for (const auto& c : cases) {
    records::CuratorStatus stale;
    stale.status = "running";
    stale.started_at = "2026-03-04T09:15:02Z";
    stale.session_id = "gone-session";
    stale.submission_recorded = c.submitted;
    stale.merge_summary = c.submitted ? std::optional<std::string>("added 1") : std::nullopt;
    stale.owner_device = c.owner;
    // Written anew for each case, because the command may have replaced the previous case's record
    // with its repaired form.
    write_status(stale);

    const auto answer = call("get_curator_status");
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.json;
    const records::CuratorStatus stored = status();
    // The file is read after the command, so equality here shows that the repair was saved and not
    // only put into the answer.
    EXPECT_EQ(answer.json, records::serialize_curator_status_compact(stored)) << c.name << ": written back as answered";
    EXPECT_EQ(stored.status, c.expected_status) << c.name;
    EXPECT_EQ(stored.error, c.expected_error) << c.name;
    EXPECT_EQ(stored.started_at, stale.started_at) << c.name;
    EXPECT_EQ(stored.session_id, stale.session_id) << c.name;
    EXPECT_EQ(stored.merge_summary, stale.merge_summary) << c.name;
    // A record that stays "running" is compared whole, so even an added completion time would
    // show. The repaired ones must gain that time, which the stale record lacks.
    if (c.expected_status == "running") {
      EXPECT_EQ(stored, stale) << c.name << ": untouched";
    } else {
      EXPECT_TRUE(stored.completed_at) << c.name;
    }
    // The stale record carries no fingerprint, so a value here can only come from the repair,
    // which takes the project's present one. A failed repair must leave it out.
    EXPECT_EQ(stored.source_fingerprint, c.expected_status == "completed"
                                             ? std::optional(project_knowledge::project_source_fingerprint(root_))
                                             : std::nullopt)
        << c.name;
  }
  EXPECT_TRUE(curator_events().empty()) << "a repair tells nobody";
}

TEST_F(CuratorStatusCommands, ALiveSessionKeepsItsRunningStatus) {
  // The id has to equal the status's session_id. The record below names no owner and would be
  // repaired as this device's own if that session were not found.
  add_session("live-curator", "matrix-curation", "matrix-curation");
  records::CuratorStatus running;
  running.status = "running";
  running.session_id = "live-curator";
  write_status(running);
  // Fields without a value, such as the start time, are left out of the JSON, while
  // submissionRecorded appears even when false.
  EXPECT_EQ(call("get_curator_status").json,
            R"({"status":"running","sessionId":"live-curator","submissionRecorded":false})");
  EXPECT_EQ(status(), running);
}

// Another korvane window on this machine is another process, whose terminal
// manager holds its curator: while it runs, its "running" record is neither
// repaired nor run beside; once that window has ended, the record is repaired
// and a run starts here, which a window started then sees running in turn.
TEST_F(CuratorStatusCommands, ACuratorOfAnotherWindowIsLeftToRunAndNoneStartsBesideIt) {
  // The same kind of record as the first stale case above: this device's, with a session this
  // process does not hold. Only the other window's claim can keep it from being repaired.
  records::CuratorStatus theirs;
  theirs.status = "running";
  theirs.started_at = "2026-03-04T09:15:02Z";
  theirs.session_id = "their-curator";
  theirs.owner_device = local_device_id();
  write_status(theirs);
  // Both windows compete for the one claim key of this project. Each call gets its own marker
  // path, so the first window's file cannot be mistaken for the second's.
  const auto other_window = [&](const fs::path& claimed) {
    return support::start_other_window(curator_claim_key(korvane()), claimed);
  };
  auto window = other_window(root_ / "claimed");
  ASSERT_GT(window.pid, 0);
  // A process id shows only that the window was launched. Asking for the status before it holds
  // the claim could repair the record and spoil the test.
  ASSERT_TRUE(support::eventually([&] { return fs::exists(root_ / "claimed"); }));

  ASSERT_TRUE(call("get_curator_status").ok);
  EXPECT_EQ(status(), theirs) << "another window's run was taken for one that died";
  // The script also serves the start further down, where the agent must still be alive when the
  // late window tries for the claim.
  steps(json::array({{{"waitForever", true}}}));
  auto beside = start();
  ASSERT_FALSE(beside);
  EXPECT_EQ(beside.error(), "Curator run is already running");
  EXPECT_EQ(status(), theirs);
  EXPECT_FALSE(recorded()) << "no agent was started";

  // Exit code 0 belongs to a window that got the claim; the late one below ends with 1 because
  // this process holds it by then.
  EXPECT_EQ(support::end_other_window(window), 0);
  ASSERT_TRUE(call("get_curator_status").ok);
  EXPECT_EQ(status().status, "failed");
  EXPECT_EQ(status().error, "Curator run was interrupted");
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  auto late = other_window(root_ / "late-claimed");
  ASSERT_GT(late.pid, 0);
  EXPECT_EQ(support::end_other_window(late), 1) << "another window could start a curator beside this one";
  // The agent waits forever, so it has to be killed. Having recorded no submission, its run
  // settles as failed.
  pty::kill_session_by_id(*state_->pty_manager.lock(), *started);
  EXPECT_EQ(settled().status, "failed");
}

TEST_F(CuratorStatusCommands, TheReviewTaxonomyAsStoredOrTheEmptyMap) {
  const auto none = call("get_review_taxonomy");
  ASSERT_TRUE(none.handled && none.ok) << none.json;
  EXPECT_EQ(none.json, R"({"lenses":["security","performance","architecture","refactor"],"areas":[]})");

  // White space alone gives the same answer as a missing file, unlike the broken JSON below, which
  // is an error.
  support::write_text(root_ / ".korvane" / "reviews" / "taxonomy.json", "  \n");
  EXPECT_EQ(call("get_review_taxonomy").json, none.json) << "a blank file is no map";

  // One lens instead of the default four: the answer would differ if defaults were merged into a
  // stored map. The comparison is by text, so key order and the empty description count too.
  const std::string stored =
      R"({"lenses":["security"],"areas":[{"key":"core","name":"Core","description":"","paths":["src"],"status":"active","addedAt":"2026-01-01T00:00:00Z"}]})";
  support::write_text(root_ / ".korvane" / "reviews" / "taxonomy.json", stored);
  EXPECT_EQ(call("get_review_taxonomy").json, stored) << "the lenses as the file holds them";

  support::write_text(root_ / ".korvane" / "reviews" / "taxonomy.json", "{broken");
  const auto corrupt = call("get_review_taxonomy");
  EXPECT_FALSE(corrupt.ok);
  // Only the beginning is fixed; the details that follow the colon are left open.
  EXPECT_TRUE(corrupt.value().get<std::string>().starts_with("taxonomy.json is corrupt or not valid taxonomy JSON: "))
      << corrupt.json;
}

TEST_F(CuratorStatusCommands, WithoutAnOpenProjectBothCommandsSaySo) {
  ASSERT_TRUE(state_->clear_repo_path());
  for (const std::string name : {"get_curator_status", "get_review_taxonomy"}) {
    const auto answer = call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value(), "No repository path set. Open a repository first.") << name;
  }
}

}  // namespace
}  // namespace korvane::curator::testing
