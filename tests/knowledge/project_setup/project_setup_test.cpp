// Project set-up end to end with the stand-in extractors: three runs settled
// by their monitors, the project without instruction files, a refused sign-in,
// a design run refused for want of a slot (the curator still starts), and a
// second set-up while the first one's profile agent is live.
#include "knowledge/project_knowledge/project_profile.h"
#include "knowledge/project_knowledge/instruction_files.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "knowledge/project_setup/project_setup.h"
#include "agents/pty/session_lookup.h"
#include "setup_fixture.h"
#include "pipeline/stage_prompt/ops_rules_file.h"

namespace korvane::project_setup::testing {
namespace {

// The value set-up returns is the profile run's session id; the rules run has one of its own. The
// scripted agents fetch their context over MCP before they write, so the real tools must be served
// before the start.
TEST_F(SetupTest, SetUpRunsTheThreeExtractorsSideBySideToTheirEndThenStartsTheCurator) {
  serve_real_tools();
  give_instruction_file();
  script_working_extractors();
  auto started = start_project_setup(app_, *state_, signed_in, signed_in);
  ASSERT_TRUE(started) << started.error();

  ASSERT_TRUE(support::eventually([&] { return all_settled(); }))
      << profile_status() << rules_status() << design_status();
  const auto profile = extraction_runs::read_profile_status(korvane());
  EXPECT_EQ(profile.status, "completed") << profile.error.value_or("");
  EXPECT_EQ(profile.session_id, *started);
  EXPECT_TRUE(profile.source_fingerprint);
  const auto rules = extraction_runs::read_ops_rules_status(korvane());
  EXPECT_EQ(rules.status, "completed") << rules.error.value_or("");
  // The scripted agents write only under .korvane and leave CLAUDE.md alone, so the hash worked
  // out now must equal the one the run recorded.
  EXPECT_EQ(rules.source_hash, project_knowledge::ops_rules_source_hash(root_));
  EXPECT_NE(rules.session_id, profile.session_id);
  EXPECT_EQ(design_status(), "completed");

  // These read the files the agents wrote, since a completed status alone would not show that the
  // profile and the rule are usable.
  EXPECT_FALSE(project_knowledge::project_profile_is_default(korvane()));
  const auto rules_file = stage_prompt::read_ops_rules_file(korvane());
  ASSERT_TRUE(rules_file);
  ASSERT_EQ(rules_file->rules.size(), 1u);
  EXPECT_EQ(rules_file->rules[0].id, "small-commits");
  // Each event stream tells the run's start and its end.
  for (const char* event : {"korvane:profile-extraction-status-changed", "korvane:ops-rules-extraction-status-changed",
                            "korvane:extraction-status-changed"}) {
    // The status file can read as settled before its event has arrived, so the count is waited
    // for. The ASSERT on the copy then guards the two indexed reads.
    EXPECT_TRUE(support::eventually([&] { return events(event).size() == 2; })) << event;
    const auto seen = events(event);
    ASSERT_EQ(seen.size(), 2u) << event;
    EXPECT_EQ(seen[0]["status"], "running") << event;
    EXPECT_EQ(seen[1]["status"], "completed") << event;
  }
  // Profile and design system settled: the waiter starts the first curator run.
  EXPECT_TRUE(support::eventually([&] { return curator_status() != "not_started"; }));
}

TEST_F(SetupTest, AProjectWithoutInstructionFilesGetsTheEmptyRuleListAndNoRulesAgent) {
  serve_real_tools();
  script_working_extractors();
  auto started = start_project_setup(app_, *state_, signed_in, signed_in);
  ASSERT_TRUE(started) << started.error();

  // Read straight after the start, with no waiting: the empty list is written and the run recorded
  // as completed before set-up returns. With no agent there is no session id, with no instruction
  // file no source hash, and start and end share one time.
  const auto rules = extraction_runs::read_ops_rules_status(korvane());
  EXPECT_EQ(rules.status, "completed");
  EXPECT_FALSE(rules.session_id);
  EXPECT_FALSE(rules.source_hash);
  EXPECT_EQ(rules.started_at, rules.completed_at);
  EXPECT_EQ(support::read_text(korvane() / "ops-rules" / "rules.json"), "{\n  \"rules\": []\n}");
  EXPECT_FALSE(fs::exists(root_ / "roles" / ".project.project-rules-extractor.played")) << "a rules agent was started";
  // The profile and design agents were still launched, so the test waits for them before it ends.
  EXPECT_TRUE(support::eventually([&] { return all_settled(); }));
  EXPECT_EQ(profile_status(), "completed");
}

TEST_F(SetupTest, ARefusedSignInFailsSetUpAndRefusesBothRunsThatNeedIt) {
  give_instruction_file();
  script_working_extractors();
  // Only the first check refuses; the second would pass. The caller gets the refusal as a message,
  // while both status files record it as failed with a short code.
  auto started = start_project_setup(app_, *state_, signed_out, signed_in);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "SIGNIN_UNCONFIRMED: sign-in not confirmed (unauthenticated)");
  for (const auto& [status, error] : {std::pair{extraction_runs::read_profile_status(korvane()).status,
                                                extraction_runs::read_profile_status(korvane()).error},
                                      std::pair{extraction_runs::read_ops_rules_status(korvane()).status,
                                                extraction_runs::read_ops_rules_status(korvane()).error}}) {
    EXPECT_EQ(status, "failed");
    EXPECT_EQ(error, "signin_unconfirmed:unauthenticated");
  }
  // No design-system run and no waiter: nothing was started at all.
  EXPECT_EQ(design_status(), "not_started");
  EXPECT_FALSE(recorded());
}

TEST_F(SetupTest, AnotherProjectOpenedDuringTheSignInCheckGetsNoneOfTheRuns) {
  give_instruction_file();
  script_working_extractors();
  const fs::path other = root_ / "other";
  // The second project gets its own .korvane folder, so a status written to the wrong project
  // would have somewhere to land and be seen below.
  fs::create_directories(other / ".korvane");
  // The builder opens another project while the check runs.
  auto switching = [&](const fs::path& root) {
    EXPECT_TRUE(state_->set_repo_path(other));
    // The check itself passes, so the refusal can only come from the switch.
    return signed_in(root);
  };
  auto started = start_project_setup(app_, *state_, switching, signed_in);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "The open project changed during the sign-in check");
  // The probe left the other project open. Going back to root_ makes the single profile run below
  // meet the same switch during its own check.
  ASSERT_TRUE(state_->set_repo_path(root_));
  auto single = extraction_runs::start_profile_extraction(app_, *state_, switching);
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error(), "The open project changed during the sign-in check");
  EXPECT_FALSE(recorded()) << "no agent was started";
  // Unlike a refused sign-in, which is recorded as failed, a changed project leaves no status
  // behind in either folder.
  for (const fs::path& project : {root_, other}) {
    EXPECT_EQ(extraction_runs::read_profile_status(project / ".korvane").status, "not_started") << project;
    EXPECT_EQ(extraction_runs::read_ops_rules_status(project / ".korvane").status, "not_started") << project;
  }
  // The second probe call switched projects again, so the fixture's own project is opened once
  // more.
  ASSERT_TRUE(state_->set_repo_path(root_));
}

TEST_F(SetupTest, ADesignRunRefusedForASlotDoesNotKeepTheCuratorWaiting) {
  serve_real_tools();
  give_instruction_file();
  // Two slots for three extractors: rules and profile take both, and the design run is the one
  // left out. Set-up still succeeds.
  set_session_cap(2);
  // The rules and profile agents hold both slots until the design run has been refused.
  const fs::path release = root_ / "release-the-extractors";
  // Both scripts begin by waiting for this file. Without the hold an agent could end early and
  // free its slot in time for the design run to start.
  const json hold = {{"waitForFile", release.string()}};
  role_runs(kRulesRole, {json::array({hold, write_file(".korvane/ops-rules/rules.json", kRulesText)})});
  role_runs(kProfileRole, {json::array({hold, write_file(".korvane/project.md", kProfileText)})});
  auto started = start_project_setup(app_, *state_, signed_in, signed_in);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(design_status(), "not_started");
  // Written only after set-up has returned and the design run is seen not to have started; from
  // here the two agents finish.
  support::write_text(release, "go");
  EXPECT_TRUE(support::eventually([&] { return profile_status() == "completed"; }));
  EXPECT_TRUE(support::eventually([&] { return curator_status() != "not_started"; }))
      << "the waiter waited for a design-system run that never started";
}

TEST_F(SetupTest, ASecondSetUpWhileTheProfileAgentIsLiveIsRefused) {
  serve_real_tools();
  give_instruction_file();
  // None of the three agents ends by itself, so the profile agent is certain to be live at the
  // second set-up, and the test has to kill them all.
  role_runs(kRulesRole, {json::array({{{"waitForever", true}}})});
  role_runs(kProfileRole, {json::array({{{"waitForever", true}}})});
  role_runs(kDesignRole, {json::array({{{"waitForever", true}}})});
  auto first = start_project_setup(app_, *state_, signed_in, signed_in);
  ASSERT_TRUE(first) << first.error();
  registered(*first);
  // The whole record is kept, so the comparison after the refusal would show a new session, status
  // or time.
  const auto rules_before = extraction_runs::read_ops_rules_status(korvane());
  auto second = start_project_setup(app_, *state_, signed_in, signed_in);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Project setup is already running");
  // The live rules run was left alone too.
  EXPECT_EQ(extraction_runs::read_ops_rules_status(korvane()), rules_before);
  // The rules and design sessions are added only if their statuses name one; the profile session
  // is the id set-up returned.
  std::vector<std::string> sessions{*first};
  if (rules_before.session_id) sessions.push_back(*rules_before.session_id);
  if (auto design = extraction_runs::read_design_extraction_status(korvane()).session_id) sessions.push_back(*design);
  for (const auto& id : sessions) {
    registered(id);
    pty::kill_session_by_id(*state_->pty_manager.lock(), id);
  }
  // Killing the sessions must still bring each run to a settled status, though no script reached
  // its end.
  EXPECT_TRUE(support::eventually([&] { return all_settled(); }));
}

}  // namespace
}  // namespace korvane::project_setup::testing
