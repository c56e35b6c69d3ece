// Project-profile runs with the stand-in agent CLI against the real tools: a
// run that fetches its context and writes the profile completes with the
// launch's fingerprint and stores the detected worktree assets once; one that
// leaves the default profile fails; refusals before any spawn; the stale-run
// repair of the status command; and a monitor that leaves a newer run alone.
#include <gmock/gmock.h>

#include "agents/cli/signin_probe.h"
#include "agents/docs/builtin_agent_documents.h"
#include "store/config/config_file.h"
#include "extraction_fixture.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "base/logging/log_capture.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "agents/pty/session_lookup.h"
#include "support/session_processes.h"
#include "support/text_files.h"
#include "support/monitor_polls.h"

namespace korvane::extraction_runs::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The messages of the warnings a capture saw, one per line.
std::string profile_warnings(const logging::LogCapture& capture) {
  std::string lines;
  // Other levels are dropped, so the result is an empty string when no warning was logged.
  for (const auto& event : capture.events())
    if (event.level == logging::Level::Warn) lines += event.message + "\n";
  return lines;
}

// What matters for the verdict is that the default template's marker sentence is absent; a profile
// that still carries it makes the run fail in a later case.
constexpr std::string_view kExtractedProfile =
    "---\nkorvane:\n  version: 1\n  source: extracted\n---\n\n# Project Profile\n\nA command-line tool in C++.\n";

// Compared as one complete argument, so any change to the launch prompt has to be repeated here.
const std::string kProfileInitialPrompt =
    "## Load Your Working Context First\n\nYour working context for this extraction is delivered through a tool "
    "call. Before scanning the project, call the `korvane_get_project_profile_context` tool and read the result in "
    "full, then follow it.\n\nMake this call yourself: it must be your own direct tool call and your first tool "
    "call. Do NOT delegate the fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay — spawning a "
    "helper to load context stalls the session on an unloaded tool schema and forces the builder to restart.";

// Unlike the operational-rules fixture, this one does not scaffold in a SetUp: tests choose
// between a git repository with an ignored file, the bare .korvane folder, or an empty one for the
// configuration cases.
class ProfileExtractionTest : public ExtractionTest {
 protected:
  // A git repository whose ignored .env the asset detection finds, over the
  // .korvane folder initialisation leaves.
  void repository_with_env() {
    make_repository();
    // Detection needs both halves: the ignore rule and the file itself. With the rule alone
    // nothing is found, as the last configuration check shows.
    support::write_text(root_ / ".gitignore", ".env\n");
    support::write_text(root_ / ".env", "TOKEN=local\n");
    scaffold();
  }

  // A failed start has no session id to pass on, so registered() is skipped and the error goes
  // back to the case as it is.
  Result<std::string> start(const SigninProbe& probe = signed_in) {
    auto started = start_profile_extraction(app_, *state_, probe);
    if (started) registered(*started);
    return started;
  }

  records::ProfileExtractionStatus status() const { return read_profile_status(korvane()); }
  void write_status(const records::ProfileExtractionStatus& status) {
    ASSERT_TRUE(write_profile_status(korvane(), status));
  }
  // The status once it is no longer "running".
  records::ProfileExtractionStatus settled() {
    // A non-fatal check, because the function returns a value; if the wait runs out, the caller
    // still receives the last status read.
    EXPECT_TRUE(support::eventually([&] { return status().status != records::kExtractionRunning; }));
    return status();
  }
  std::vector<json> profile_events() { return events(kProfileStatusEvent); }
  // Returns once the session has left the manager. The monitor's verdict may come later, so
  // callers still wait with settled() or for whole polls.
  void kill(const std::string& session_id) {
    pty::kill_session_by_id(*state_->pty_manager.lock(), session_id);
    ASSERT_TRUE(support::eventually([&] { return !in_manager(session_id); }));
  }

  static json fetch_context() { return tool_call("korvane_get_project_profile_context"); }
};

TEST_F(ProfileExtractionTest, ARunThatFetchesItsContextAndWritesTheProfileCompletesAndStoresTheAssets) {
  repository_with_env();
  // Needed because the script's first step is a real tool call; cases whose agent makes none do
  // without the server.
  serve_real_tools();
  steps(
      json::array({fetch_context(), write_file(".korvane/project.md", std::string(kExtractedProfile)), {{"exit", 0}}}));
  // Computed before the start, since the completed record has to hold the fingerprint from the
  // launch, not one taken after the agent changed files.
  const std::string fingerprint = project_knowledge::project_source_fingerprint(root_);
  auto started = start();
  ASSERT_TRUE(started) << started.error();

  const auto args = argv();
  EXPECT_EQ(args.at(0), "-p");
  // The position is fixed as well as the text: the prompt is the fourth argument, not merely
  // somewhere in the list.
  EXPECT_EQ(args.at(3), kProfileInitialPrompt);
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(args, "--max-turns"), "200");
  EXPECT_EQ(option(args, "--model"), "sonnet");
  EXPECT_EQ(option(args, "--effort"), "medium");
  EXPECT_TRUE(has(args, "--exclude-dynamic-system-prompt-sections"));
  EXPECT_TRUE(has(args, "--mcp-config"));
  EXPECT_FALSE(has(args, "--disallowedTools")) << "the extractor must be able to write its files";
  // Each extraction is a new conversation and does not continue an earlier one.
  EXPECT_FALSE(has(args, "--resume"));
  EXPECT_EQ(fs::path(record()["cwd"].get<std::string>()), root_);

  const records::ProfileExtractionStatus ended = settled();
  EXPECT_EQ(ended.status, "completed");
  EXPECT_EQ(ended.session_id, *started);
  EXPECT_EQ(ended.source_fingerprint, fingerprint);
  EXPECT_FALSE(ended.error);
  EXPECT_TRUE(ended.started_at && ended.completed_at);

  const json results = record()["toolResults"];
  // The script holds one tool call. Stopping here on any other count protects the index that
  // follows.
  ASSERT_EQ(results.size(), 1u) << results.dump();
  const std::string context = results[0]["result"]["content"][0]["text"];
  EXPECT_TRUE(context.starts_with("Scan the project at " + root_.string() + " and extract its project profile."))
      << context;

  EXPECT_TRUE(support::eventually([&] { return profile_events().size() == 2; }));
  const auto told = profile_events();
  // The wait above is non-fatal, so the count is asserted again before the list is indexed.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], (json{{"status", "running"}, {"sessionId", *started}}));
  EXPECT_EQ(told[1], (json{{"status", "completed"}, {"sessionId", *started}}));

  // After the completed run the detected assets are in config.yaml, the rest of it kept.
  ASSERT_TRUE(support::eventually([&] { return config::stored_worktree_assets(korvane()).has_value(); }));
  // The list is stored after the run has completed, which is why the line above waits for it
  // instead of reading at once.
  EXPECT_EQ(config::stored_worktree_assets(korvane()), (config::TextList{".env"}));
  auto config = config::load_config(korvane());
  ASSERT_TRUE(config) << config.error();
  // The version comes from the scaffolded config.yaml; finding it again shows that storing the
  // list did not replace the rest of the document.
  EXPECT_EQ(config->version, "1.0");

  // A later completed run finds a list in place and leaves it, though more is detected now.
  support::write_text(root_ / ".gitignore", ".env\n.env.local\n");
  // Together with the new ignore rule this makes a second detectable file, so an unchanged list
  // proves that the stored one was kept and not merely detected again.
  support::write_text(root_ / ".env.local", "TOKEN=mine\n");
  // Clears what the first agent recorded. The script given to steps() is not set again, so the
  // second agent repeats the same steps.
  forget_record();
  auto again = start();
  ASSERT_TRUE(again) << again.error();
  // Two events from the first run and two from this one make four.
  EXPECT_TRUE(support::eventually([&] { return profile_events().size() == 4; }));
  EXPECT_EQ(profile_events().back(), (json{{"status", "completed"}, {"sessionId", *again}}));
  // The direct call gives a definite answer, so the check does not depend on when the second run's
  // monitor makes its own attempt.
  EXPECT_FALSE(detect_and_store_worktree_assets(korvane(), root_, worktree::GitTimeLimits{}));
  EXPECT_EQ(config::stored_worktree_assets(korvane()), (config::TextList{".env"}));
}

TEST_F(ProfileExtractionTest, TheAgentGetsTheExtractorPromptWithTheDetectedAssetsAndOneLiveRunAtATime) {
  repository_with_env();
  // A waiting agent keeps the session live for the second start and the prompt file in place while
  // it is read.
  steps(json::array({{{"waitForever", true}}}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();

  const auto prompt_file = option(argv(), "--append-system-prompt-file");
  ASSERT_TRUE(prompt_file);
  const auto document = agent_docs::builtin_agent_document(kProfileRole);
  ASSERT_TRUE(document && !document->empty());
  // The whole prompt is compared, with the role document after the separator. The "- .env" line is
  // the detected list, so this also shows that detection runs before the launch.
  EXPECT_EQ(support::read_text(*prompt_file),
            "You are the korvane project profile extractor agent. Your job is to scan the project at " +
                root_.string() +
                " and produce two output files:\n1. .korvane/project.md — a structured project profile with "
                "`korvane:` frontmatter (version, generated_at, updated_at, source: extracted).\n2. "
                ".korvane/project-profile/worktree-assets.json — the local-only (gitignored) files and folders "
                "worth copying into a new worktree so it can run and be tested (environment files, local config, "
                "credentials), as {\"assets\": [\"repo/relative/path\", ...]}. Start from this automatically "
                "detected list, verify and adjust it, and EXCLUDE dependency and build directories (node_modules, "
                "target, dist, build, .next, vendor, and cache dirs):\n- .env\n\nUse the Write tool to create both "
                "files, overwriting the existing default template. Read the project's configuration files, "
                "directory structure, and conventions to build an accurate, project-specific profile. The "
                "frontmatter's `source: extracted` line is required — it is how korvane knows the profile is no "
                "longer the default template.\n\n---\n\n" +
                std::string(*document));

  // Kept as a snapshot: it is compared after the refused start, and its start time again after the
  // agent's death.
  const records::ProfileExtractionStatus running = status();
  EXPECT_EQ(running.status, "running");
  EXPECT_EQ(running.session_id, *started);
  EXPECT_TRUE(running.started_at);
  EXPECT_FALSE(running.completed_at);

  // A second start while the agent is live: refused, nothing touched, no agent, no event.
  forget_record();
  auto second = start();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Project setup is already running");
  EXPECT_EQ(status(), running);
  EXPECT_FALSE(recorded());
  EXPECT_EQ(profile_events().size(), 1u);

  // The agent dies without a profile: failed, and no assets are stored.
  kill(*started);
  // The kill waits for the manager alone, so the monitor's verdict has to be awaited separately.
  const records::ProfileExtractionStatus ended = settled();
  EXPECT_EQ(ended.status, "failed");
  EXPECT_EQ(ended.error, "Project setup did not produce a profile");
  // Ending a run fills in the verdict and keeps the start time of the launch.
  EXPECT_EQ(ended.started_at, running.started_at);
  // The file .env was detected for the prompt, yet a failed run must not write the list into the
  // configuration.
  EXPECT_FALSE(config::stored_worktree_assets(korvane()));
}

TEST_F(ProfileExtractionTest, AnAgentThatLeavesNoRealProfileFails) {
  struct Case {
    std::string name;
    std::optional<std::string> profile;  // what the agent writes to project.md, none for nothing
    bool remove_profile;                 // project.md gone before the run
  };
  const std::vector<Case> cases = {
      {"writes nothing", std::nullopt, false},
      {"keeps the marker on the third line", "# Project Profile\n\n> This is a default project profile. Edited.\n",
       false},
      {"no project.md at all", std::nullopt, true},
  };
  repository_with_env();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the default template back for each case; the removal has to come after it, or the case
    // without a file would find one.
    support::write_text(korvane() / "project.md", project_knowledge::default_project_profile_markdown({}));
    if (c.remove_profile) fs::remove(korvane() / "project.md");
    json script = json::array();
    if (c.profile) script.push_back(write_file(".korvane/project.md", *c.profile));
    script.push_back({{"exit", 0}});
    steps(script);
    // Events pile up over the loop, so each case counts from its own start: 0, 2 and 4 before the
    // three runs, two more after each.
    const std::size_t before = profile_events().size();
    auto started = start();
    ASSERT_TRUE(started) << started.error();
    const records::ProfileExtractionStatus ended = settled();
    EXPECT_EQ(ended.status, "failed");
    EXPECT_EQ(ended.error, "Project setup did not produce a profile");
    EXPECT_EQ(ended.session_id, *started);
    // No fingerprint is stored, so a failed run does not pass for an extraction of the present
    // sources.
    EXPECT_FALSE(ended.source_fingerprint);
    EXPECT_TRUE(ended.started_at && ended.completed_at);
    EXPECT_TRUE(support::eventually([&] { return profile_events().size() == before + 2; }));
    EXPECT_EQ(
        profile_events().back(),
        (json{{"status", "failed"}, {"error", "Project setup did not produce a profile"}, {"sessionId", *started}}));
    // The ignored .env is there to be found in each case, so an absent list is due to the failed
    // run and not to an empty detection.
    EXPECT_FALSE(config::stored_worktree_assets(korvane()));
  }
}

TEST_F(ProfileExtractionTest, RefusalsBeforeAnySpawn) {
  // The folder alone is enough: these starts end before an agent is launched, so no repository is
  // set up.
  scaffold();
  // Sign-in not confirmed: the failed status from two clock readings, its event, the coded error.
  auto unconfirmed = start(signed_out);
  ASSERT_FALSE(unconfirmed);
  EXPECT_EQ(unconfirmed.error(), "SIGNIN_UNCONFIRMED: sign-in not confirmed (unauthenticated)");
  // Kept for the busy case below, which must leave exactly this record behind.
  const records::ProfileExtractionStatus refused = status();
  EXPECT_EQ(refused.status, "failed");
  EXPECT_EQ(refused.error, "signin_unconfirmed:unauthenticated");
  EXPECT_TRUE(refused.started_at && refused.completed_at);
  EXPECT_FALSE(refused.session_id);
  EXPECT_FALSE(refused.source_fingerprint);
  EXPECT_EQ(profile_events(),
            (std::vector<json>{{{"status", "failed"}, {"error", "signin_unconfirmed:unauthenticated"}}}));
  EXPECT_FALSE(recorded()) << "no agent was started";

  // Every slot busy: refused, the status file and the events untouched.
  set_session_cap(1);
  // With a cap of 1, one session of another stage is enough to fill it, giving the 1/1 of the
  // message.
  add_session("busy-session", "implementation", support::kTaskId);
  auto busy = start();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "All agent slots busy (1/1). Retry later.");
  EXPECT_EQ(status(), refused);
  EXPECT_EQ(profile_events().size(), 1u);
  EXPECT_FALSE(recorded());

  // A live run is reported before the sign-in is looked at.
  records::ProfileExtractionStatus live;
  live.status = "running";
  // The busy session doubles as the live run's. It was added under another stage, so a run counts
  // as live by its session id alone.
  live.session_id = "busy-session";
  write_status(live);
  // Three refusals would apply here: a live run, a missing sign-in and a full cap. The answer
  // shows that the live run is checked first.
  auto running = start(signed_out);
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error(), "Project setup is already running");
  // A sign-in refusal would have written its own failed record over this one.
  EXPECT_EQ(status(), live);
}

TEST_F(ProfileExtractionTest, TheStatusCommandSettlesARunWhoseSessionIsGoneWithoutAnEvent) {
  scaffold();
  struct Case {
    std::string name;
    bool profile_written;
    records::ProfileExtractionStatus expected;  // completedAt aside
  };
  // Taken once, before the loop rewrites project.md. The first case expects this same value, so
  // the fingerprint must not depend on the profile's own text.
  const std::string fingerprint = project_knowledge::project_source_fingerprint(root_);
  records::ProfileExtractionStatus dead;
  dead.status = "running";
  dead.started_at = "2026-01-02T03:04:05Z";
  dead.session_id = "dead-session";
  // Old error and fingerprint values make it visible which fields the repair replaces and which it
  // leaves.
  dead.error = "an old error";
  dead.source_fingerprint = "old-fingerprint";
  // Starts from a copy of the dead record and changes three fields, so the start time and the
  // session id are expected to survive the repair.
  auto with = [&](std::string word, std::optional<std::string> error, std::optional<std::string> print) {
    auto expected = dead;
    expected.status = std::move(word);
    expected.error = std::move(error);
    expected.source_fingerprint = std::move(print);
    return expected;
  };
  // A repaired success takes the present fingerprint and loses the old error; a repaired failure
  // gets its own error and keeps "old-fingerprint".
  const std::vector<Case> cases = {
      {"profile written", true, with("completed", std::nullopt, fingerprint)},
      {"profile still default", false, with("failed", "Project setup was interrupted", "old-fingerprint")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::write_text(korvane() / "project.md", c.profile_written
                                                      ? std::string(kExtractedProfile)
                                                      : project_knowledge::default_project_profile_markdown({}));
    write_status(dead);
    auto answered = profile_extraction_status(*state_);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_TRUE(answered->completed_at);
    auto settled_part = *answered;
    // The repair time cannot be known in advance, so its presence is checked first and the field
    // is then cleared to compare all the others at once.
    settled_part.completed_at.reset();
    EXPECT_EQ(settled_part, c.expected);
    EXPECT_EQ(status(), *answered) << "the repair is written";
  }
  EXPECT_TRUE(profile_events().empty());

  // Answered as read: a live session's run, a "running" status without a session, no status at all.
  add_session("live-session", "implementation", support::kTaskId);
  records::ProfileExtractionStatus live;
  live.status = "running";
  live.session_id = "live-session";
  records::ProfileExtractionStatus anonymous;
  // A running record that names no session cannot be checked against the manager, so it is left as
  // it stands.
  anonymous.status = "running";
  for (const auto& kept : {live, anonymous}) {
    write_status(kept);
    auto answered = profile_extraction_status(*state_);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, kept);
    EXPECT_EQ(status(), kept);
  }
  fs::remove(korvane() / "project-profile" / "status.json");
  auto nothing = profile_extraction_status(*state_);
  ASSERT_TRUE(nothing) << nothing.error();
  // A missing file reads as a default record, not as an error.
  EXPECT_EQ(*nothing, records::ProfileExtractionStatus{});
  // Asking for the status must not create a file when there was nothing to repair.
  EXPECT_FALSE(fs::exists(korvane() / "project-profile" / "status.json"));
}

TEST_F(ProfileExtractionTest, TheMonitorOfAnOldRunLeavesANewerRunsStatusAlone) {
  scaffold();
  steps(json::array({{{"waitForever", true}}}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  records::ProfileExtractionStatus newer;
  newer.status = "running";
  newer.started_at = "2026-05-06T07:08:09Z";
  newer.session_id = "newer-run";
  // Replaces the record while the old agent is still alive; after the kill its monitor could
  // already have settled the old run.
  write_status(newer);
  // A real profile is in place on purpose: the old monitor would have grounds to report success,
  // and must still leave the other run's record alone.
  support::write_text(korvane() / "project.md", std::string(kExtractedProfile));
  kill(*started);
  // Two whole polls of the monitor, or its end.
  ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
  EXPECT_EQ(status(), newer);
  EXPECT_EQ(profile_events().size(), 1u) << "only the old run's start was told";
}

TEST(WorktreeAssetListText, ListsEachAssetOrSaysNoneWereDetected) {
  // The entries are joined by line breaks with none after the last, so the text can be set into
  // the prompt as it is.
  EXPECT_EQ(worktree_asset_list_text({".env", "config/local.yml"}), "- .env\n- config/local.yml");
  EXPECT_EQ(worktree_asset_list_text({}),
            "(none detected automatically — inspect the project for gitignored env/config files)");
  // The size counts bytes: the text has 83 characters, and the dash takes three bytes in UTF-8,
  // which gives 85.
  EXPECT_EQ(kNoDetectedAssetsText.size(), 85u);
}

TEST_F(ProfileExtractionTest, StoringDetectedAssetsIntoTheConfiguration) {
  make_repository();
  support::write_text(root_ / ".gitignore", ".env\n");
  support::write_text(root_ / ".env", "TOKEN=local\n");
  // The folder is made by hand instead of scaffolded, so that the first case really starts without
  // a config.yaml.
  fs::create_directories(korvane());
  const fs::path config_file = korvane() / "config.yaml";
  struct Case {
    std::string name;
    std::optional<std::string> config;  // config.yaml before, none for no file
    bool stored;
    std::string warning;
  };
  // What decides is whether a list is present, not whether it has entries: the empty list in the
  // third case is kept. The expected warning in the fourth stops before the parser's own message,
  // whose wording is left open.
  const std::vector<Case> cases = {
      {"no config.yaml: the default document with the list", std::nullopt, true, ""},
      {"a config without a defaults section gains one",
       "korvane:\n  version: '1'\n  concurrency:\n    max_processes: 7\n    max_retries: 2\n", true, ""},
      {"an empty list is the builder's", "korvane:\n  version: '1'\n  defaults:\n    worktree_assets: []\n", false, ""},
      {"a config that does not parse is left alone", "korvane: [unclosed\n", false,
       "Warning: failed to write worktree_assets into config: Failed to parse config.yaml: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a fresh start, since the first two leave a stored list that would make the
    // next one refuse.
    fs::remove(config_file);
    if (c.config) support::write_text(config_file, *c.config);
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    // Sends this thread's log output to the capture while the scope lasts. The store is called
    // directly on the same thread, so its warnings end up there.
    logging::ScopedThreadPipeline scoped(pipeline);
    const bool stored = detect_and_store_worktree_assets(korvane(), root_, worktree::GitTimeLimits{});
    const std::string warnings = profile_warnings(*capture);
    EXPECT_EQ(stored, c.stored);
    if (c.warning.empty()) {
      // Looks for the "Warning:" prefix instead of an empty text, so other entries at that level
      // would not fail the case.
      EXPECT_THAT(warnings, Not(HasSubstr("Warning:")));
    } else {
      EXPECT_THAT(warnings, HasSubstr(c.warning));
    }
    if (c.stored) {
      EXPECT_EQ(config::stored_worktree_assets(korvane()), (config::TextList{".env"}));
    } else if (c.config) {
      // A refused store must leave the file byte for byte as it was, even when its content does
      // not parse.
      EXPECT_EQ(support::read_text(config_file), *c.config);
    }
  }
  // Nothing detected: no file is made.
  fs::remove(config_file);
  // The ignore rule stays while the file goes, so detection comes back empty; the first case shows
  // that a missing config.yaml alone would not have prevented the write.
  fs::remove(root_ / ".env");
  EXPECT_FALSE(detect_and_store_worktree_assets(korvane(), root_, worktree::GitTimeLimits{}));
  EXPECT_FALSE(fs::exists(config_file));
}

}  // namespace
}  // namespace korvane::extraction_runs::testing
