// Operational-rules runs with the stand-in agent CLI against the real tools: a
// run that fetches its context and writes its rules completes with the start's
// source hash; an agent that lingers after writing is stopped and completes; one
// that never writes is stopped at the budget; re-runs count only rules written
// since their start; what reads as a rules file; refusals before any spawn; a
// failed registration; the stale-run repair; an old monitor leaves a newer run
// alone; and the empty rules of a project without instruction files.

#include "knowledge/extraction_runs/ops_rules_extraction.h"

#include "agents/docs/builtin_agent_documents.h"
#include "extraction_fixture.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "knowledge/project_knowledge/instruction_files.h"
#include "agents/pty/session_lookup.h"
#include "support/session_processes.h"
#include "support/monitor_polls.h"

namespace korvane::extraction_runs::testing {
namespace {

// Serves as agent output, as the file an earlier run left and as the rules the repair finds. The
// adjacent raw literals join into one JSON text, so the split inside the object adds no line
// break.
constexpr std::string_view kOpsOneRule =
    R"({"rules": [{"id": "run-tests", "category": "testing", "summary": "Run the tests.", )"
    R"("detail": "Run the whole suite before finishing.", "stages": ["implementation", "review"]}]})";
// Differs from kOpsOneRule so that the re-run cases can tell a changed file from one rewritten
// with the same bytes.
constexpr std::string_view kOpsOtherRule =
    R"({"rules": [{"id": "small-commits", "category": "operational", "summary": "Commit small.", )"
    R"("detail": "One change per commit.", "stages": ["implementation"]}]})";

// Drives the runs through start() and judges them by what lands on disk and in the emitted events,
// not by the monitor's internals. The agent's behaviour is a JSON list of steps built from the
// static helpers at the end of the class.
class OpsRulesRunTest : public ExtractionTest {
 protected:
  void SetUp() override {
    // The base goes first: it puts the scaled timings and the standing limit clock into the
    // services, which have to be there before a case starts a run.
    ExtractionTest::SetUp();
    scaffold();
  }

  // The default probe answers signed in without asking anything real; refusal cases pass
  // signed_out. A refused start carries no session id, so registered() is called for a successful
  // one alone.
  Result<std::string> start(const SigninProbe& probe = signed_in) {
    auto started = start_ops_rules_extraction(app_, *state_, probe);
    if (started) registered(*started);
    return started;
  }

  void write_instructions() {
    support::write_text(root_ / "CLAUDE.md", "# House rules\n\n- Run the tests before finishing.\n");
  }
  // The same file that write_rules() names relative to the project root. The two paths have to
  // stay in step, or the agent would write where no case looks.
  fs::path rules_file() const { return korvane() / "ops-rules" / "rules.json"; }
  // rules.json as an earlier run left it, an hour old.
  void write_old_rules(std::string_view text) {
    support::write_text(rules_file(), std::string(text));
    // Set after the write, because writing stamps the file with the present time. A full hour puts
    // the file clearly before the run's start, however coarse the file system's timestamps are.
    fs::last_write_time(rules_file(), fs::file_time_type::clock::now() - 1h);
  }

  // Reads the file anew on each call, so a case sees what the monitor has written by then and can
  // poll on it.
  records::OpsRulesStatus status() const { return read_ops_rules_status(korvane()); }
  void write_status(const records::OpsRulesStatus& status) { ASSERT_TRUE(write_ops_rules_status(korvane(), status)); }
  // Waits for anything other than "running", so it belongs after a start that has already written
  // its running record. EXPECT is used since ASSERT cannot return from a function with a value; on
  // a timeout the last status read still goes back and the caller's checks show what it was.
  records::OpsRulesStatus settled() {
    EXPECT_TRUE(support::eventually([&] { return status().status != records::kExtractionRunning; }));
    return status();
  }
  std::vector<json> ops_events() { return events(kOpsRulesStatusEvent); }

  // The path is relative because the agent is started in the project root, which the first test
  // checks through the recorded cwd.
  static json write_rules(std::string_view text) {
    return write_file(".korvane/ops-rules/rules.json", std::string(text));
  }
  // An agent with this step does not end by itself: a written file, the spent budget or a kill has
  // to end its run.
  static json stay() { return {{"waitForever", true}}; }
  // A clean exit code, so that a failed verdict after it comes from the missing or unreadable file
  // and not from the process's result.
  static json exit_zero() { return {{"exit", 0}}; }
};

// A fixed start time and no completion, error or hash make the whole record predictable. Cases
// compare it with == and so notice a change to any field.
records::OpsRulesStatus ops_running_status(const std::string& session_id) {
  records::OpsRulesStatus running;
  running.status = "running";
  running.started_at = "2026-03-04T09:15:02Z";
  running.session_id = session_id;
  return running;
}

TEST_F(OpsRulesRunTest, ARunThatFetchesItsContextAndWritesRulesCompletesWithTheStartHash) {
  write_instructions();
  serve_real_tools();
  steps(json::array({tool_call("korvane_get_ops_rules_context"), write_rules(kOpsOneRule), exit_zero()}));
  // Taken before the start, as the completed record has to carry the hash of the instructions the
  // run began with.
  const auto hash = project_knowledge::ops_rules_source_hash(root_);
  // Without instruction files the hash is empty, and the later comparison could then pass with two
  // empty values.
  ASSERT_TRUE(hash);
  auto started = start();
  ASSERT_TRUE(started) << started.error();

  const auto args = argv();
  EXPECT_EQ(args.at(0), "-p");
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(args, "--max-turns"), "200");
  EXPECT_EQ(option(args, "--model"), "sonnet");
  EXPECT_EQ(option(args, "--effort"), "medium");
  EXPECT_TRUE(has(args, "--exclude-dynamic-system-prompt-sections"));
  // option() gives an empty result for a flag that is absent, so this checks that no tool is
  // denied at all.
  EXPECT_FALSE(option(args, "--disallowedTools")) << "the extractor must write its file";
  // Matches one whole argument, so a change of wording in the initial prompt has to be made here
  // too.
  EXPECT_TRUE(has(args,
                  "## Load Your Working Context First\n\nYour working context for this extraction is delivered "
                  "through a tool call. Before reading the project's instruction files, call the "
                  "`korvane_get_ops_rules_context` tool and read the result in full, then follow it.\n\nMake this "
                  "call yourself: it must be your own direct tool call and your first tool call. Do NOT delegate the "
                  "fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay — spawning a helper to load "
                  "context stalls the session on an unloaded tool schema and forces the builder to restart."));
  EXPECT_EQ(record()["cwd"], root_.string());

  // Waiting here also makes the later reads of the agent's record complete, since the tool call
  // comes before the rules are written.
  const records::OpsRulesStatus ended = settled();
  EXPECT_EQ(ended.status, "completed");
  EXPECT_EQ(ended.session_id, *started);
  EXPECT_EQ(ended.source_hash, hash);
  EXPECT_FALSE(ended.error);
  EXPECT_TRUE(ended.started_at && ended.completed_at);

  const json results = record()["toolResults"];
  // One tool call is in the script, so one result is expected. ASSERT stops the test before the
  // index below could reach into an empty array.
  ASSERT_EQ(results.size(), 1u) << results.dump();
  const std::string context = results[0]["result"]["content"][0]["text"];
  EXPECT_NE(context.find(root_.string()), std::string::npos) << context;
  // The newlines on both sides make this a list line of its own, not a mention of the file inside
  // a sentence.
  EXPECT_NE(context.find("\n- CLAUDE.md\n"), std::string::npos) << context;

  // The status file and the event are seen separately, so a settled file does not yet mean that
  // the second event has arrived.
  EXPECT_TRUE(support::eventually([&] { return ops_events().size() == 2; }));
  // Compares the complete list: running comes before completed, both name the session, and a
  // completed event has no error key.
  EXPECT_EQ(ops_events(), (std::vector<json>{{{"status", "running"}, {"sessionId", *started}},
                                             {{"status", "completed"}, {"sessionId", *started}}}));
}

TEST_F(OpsRulesRunTest, AnAgentThatWritesItsRulesAndStaysIsStoppedAndCompletes) {
  write_instructions();
  // No tool server is started because the script makes no tool call. The limit clock stands still,
  // so what ends this run is the sight of a readable rules file, not the budget.
  steps(json::array({write_rules(kOpsOneRule), stay()}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  const records::OpsRulesStatus ended = settled();
  EXPECT_EQ(ended.status, "completed");
  EXPECT_EQ(ended.source_hash, project_knowledge::ops_rules_source_hash(root_));
  EXPECT_FALSE(in_manager(*started)) << "the monitor took the session out of the manager";
  // The end-of-test scan checks that the agent's whole tree is gone.
}

TEST_F(OpsRulesRunTest, AnAgentThatNeverWritesIsStoppedAtTheBudgetAndTimesOut) {
  write_instructions();
  steps(json::array({stay()}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  // The session is fetched while the agent is still registered; after the stop the manager no
  // longer has it, yet the process check near the end needs it.
  const auto session = registered(*started);
  ASSERT_TRUE(session);

  // The system prompt, read while the agent is still there to hold its file.
  const auto prompt_file = option(argv(), "--append-system-prompt-file");
  ASSERT_TRUE(prompt_file);
  const std::string prompt = support::read_text(*prompt_file);
  // The prompt is checked by its beginning and its end. The head stops in mid-sentence at the
  // `@path` import, and the text between head and tail is left open.
  const std::string head =
      "You are the korvane project-rules extractor agent. Your job is to read the project's Claude instruction "
      "files under " +
      root_.string() +
      " and produce one output file:\n.korvane/ops-rules/rules.json — a flat list of project rules, each tagged "
      "with a category and the pipeline stages it applies to.\n\nThe instruction files discovered in this project, "
      "relative to the repo root, are:\n- CLAUDE.md\n\nWhen an instruction file references another file with an "
      "`@path` import,";
  EXPECT_TRUE(prompt.starts_with(head)) << prompt;
  const auto document = agent_docs::builtin_agent_document(kOpsRulesRole);
  // An empty document would let the ends_with check pass without any role text after the
  // separator, and a missing one could not be dereferenced.
  ASSERT_TRUE(document && !document->empty());
  EXPECT_TRUE(
      prompt.ends_with("Use this shape: {\"rules\": [{\"id\", \"category\", \"summary\", \"detail\", "
                       "\"stages\": [...]}]}. If no instruction files are present or they contain no "
                       "actionable rules, write {\"rules\": []} — that is a valid, expected outcome. "
                       "No emoji and no exclamation marks anywhere in the output.\n\n---\n\n" +
                       std::string(*document)))
      << prompt;

  // Two whole polls of the monitor, with the budget unspent.
  ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
  // Without this check, a monitor that gave up on its first poll would pass the rest of the test
  // just as well.
  EXPECT_EQ(status().status, "running") << "only the budget ends an agent that never writes";
  // The helper hands the clock 8 s + 1 s = 9 s, which is past the 8 s limit. The test therefore
  // reaches the timeout without waiting for it in real time.
  ASSERT_TRUE(spend_the_budget_until([&] { return status().status != records::kExtractionRunning; }));
  const records::OpsRulesStatus ended = settled();
  EXPECT_EQ(ended.status, "failed");
  // The wording separates a run stopped at the budget from one whose agent ended by itself, which
  // reads "did not produce output".
  EXPECT_EQ(ended.error, "Operational-rules extraction timed out");
  EXPECT_EQ(ended.session_id, *started);
  // A run that its monitor ends as failed stores no hash, so the record does not claim that the
  // present instructions were extracted.
  EXPECT_FALSE(ended.source_hash);
  EXPECT_TRUE(ended.started_at && ended.completed_at);
  EXPECT_TRUE(nothing_left_of(*session)) << "the stopped agent's tree is gone";
  EXPECT_FALSE(in_manager(*started));
  EXPECT_TRUE(support::eventually([&] { return ops_events().size() == 2; }));
  EXPECT_EQ(ops_events().back(),
            (json{{"status", "failed"}, {"error", "Operational-rules extraction timed out"}, {"sessionId", *started}}));
}

TEST_F(OpsRulesRunTest, WhatAnAgentThatExitsLeavesDecidesTheVerdict) {
  write_instructions();
  struct Case {
    std::string_view name;
    // Empty means that the script gets no write step at all, which differs from writing a file
    // with unusable content.
    std::optional<std::string_view> written;
    std::string_view status;
  };
  // The table fixes what counts as output. An empty list does, and so does a rule with an unknown
  // top-level key beside it and no category. A missing rules key, cut-off JSON or a rule without
  // its summary does not, though the file exists and is new.
  const Case cases[] = {
      {"nothing written", std::nullopt, "failed"},
      {"an empty list", R"({"rules": []})", "completed"},
      {"one rule, extra keys", R"({"version": 2, "rules": [{"id": "a", "summary": "s", "detail": "d", "stages": []}]})",
       "completed"},
      {"an object without rules", R"({"other": []})", "failed"},
      {"a partly written file", R"({"rules": [{"id": "run-tests", "summ)", "failed"},
      {"a rule without its summary", R"({"rules": [{"id": "a", "detail": "d", "stages": []}]})", "failed"},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    // The cases share one project, so the previous case's file has to go first. The error_code
    // overload keeps a failed removal from throwing.
    fs::remove(rules_file(), ignored);
    json script = json::array();
    // The write comes before the exit step, so the file is in place when the monitor finds the
    // agent gone.
    if (c.written) script.push_back(write_rules(*c.written));
    script.push_back(exit_zero());
    steps(script);
    auto started = start();
    ASSERT_TRUE(started) << c.name << ": " << started.error();
    // Settling here also clears the way for the next case, as a start is refused while an earlier
    // run is still live.
    const records::OpsRulesStatus ended = settled();
    EXPECT_EQ(ended.status, c.status) << c.name;
    EXPECT_EQ(ended.session_id, *started) << c.name;
    if (c.status == "completed") {
      EXPECT_FALSE(ended.error) << c.name;
      EXPECT_TRUE(ended.source_hash) << c.name;
    } else {
      // The agent exited with 0 in these cases too: the verdict follows the file, not the exit
      // code.
      EXPECT_EQ(ended.error, "Operational-rules extraction did not produce output") << c.name;
      EXPECT_FALSE(ended.source_hash) << c.name;
    }
  }
}

TEST_F(OpsRulesRunTest, WhatReadsAsARulesFile) {
  // Calls the reader directly, without a run. Of the array forms, `[[]]` is accepted and `[]` is
  // not. In the last case a single stage given as a number makes the whole file unreadable, rather
  // than dropping that one rule.
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"rules": []})", true},
      {kOpsOneRule, true},
      {R"([[]])", true},
      {R"({})", false},
      {R"({"rules": null})", false},
      {R"([])", false},
      {R"({"rules": [)", false},
      {R"({"rules": [{"id": "a", "summary": "s", "detail": "d", "stages": [1]}]})", false},
  };
  EXPECT_FALSE(has_ops_rules(korvane())) << "no file";
  for (const auto& [text, readable] : cases) {
    support::write_text(rules_file(), std::string(text));
    EXPECT_EQ(has_ops_rules(korvane()), readable) << text;
  }
}

TEST_F(OpsRulesRunTest, AReRunCountsOnlyRulesWrittenSinceItsStart) {
  write_instructions();
  struct Case {
    std::string_view name;
    json script;
    std::string_view status;
    // Empty for the cases that complete; the text also picks out the one case that has to spend
    // the budget.
    std::optional<std::string_view> error;
  };
  // The second case writes the very bytes already on disk and must still complete, so freshness
  // cannot be judged by comparing content. In the last two cases a readable file is present
  // throughout and must not count.
  const Case cases[] = {
      {"the agent rewrites the file and stays", json::array({write_rules(kOpsOtherRule), stay()}), "completed", {}},
      {"the agent writes the same rules again and stays",
       json::array({write_rules(kOpsOneRule), stay()}),
       "completed",
       {}},
      {"the agent exits without writing", json::array({exit_zero()}), "failed",
       "Operational-rules extraction did not produce output"},
      {"the agent stays without writing", json::array({stay()}), "failed", "Operational-rules extraction timed out"},
  };
  for (const Case& c : cases) {
    // Renewed for each case, which also replaces what the previous agent wrote with a file an hour
    // old.
    write_old_rules(kOpsOneRule);
    records::OpsRulesStatus earlier;
    earlier.status = "completed";
    // A recognisable old value: the failed cases expect no hash at the end, so a run that merely
    // updated the earlier record would be caught.
    earlier.source_hash = "old-hash";
    write_status(earlier);
    steps(c.script);
    auto started = start();
    ASSERT_TRUE(started) << c.name << ": " << started.error();
    // An empty optional compares unequal to the text, so this branch is for the last case alone.
    // The others end through the written file or the exit, with the clock standing still.
    if (c.error == "Operational-rules extraction timed out") {
      // Two whole polls of the monitor, or its end.
      ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
      EXPECT_EQ(status().status, "running") << c.name << ": the earlier run's file does not end this one";
      EXPECT_TRUE(in_manager(*started)) << c.name;
      EXPECT_TRUE(spend_the_budget_until([&] { return status().status != records::kExtractionRunning; })) << c.name;
    }
    const records::OpsRulesStatus ended = settled();
    EXPECT_EQ(ended.status, c.status) << c.name;
    EXPECT_EQ(ended.error, c.error ? std::optional<std::string>(*c.error) : std::nullopt) << c.name;
    // A completed re-run gets the hash of the present CLAUDE.md, a failed one gets none;
    // "old-hash" must survive in neither.
    EXPECT_EQ(ended.source_hash,
              c.status == "completed" ? project_knowledge::ops_rules_source_hash(root_) : std::nullopt)
        << c.name;
    // The status can settle before the session leaves the manager, so this waits instead of
    // checking once.
    EXPECT_TRUE(support::eventually([&] { return !in_manager(*started); })) << c.name;
  }
}

TEST_F(OpsRulesRunTest, ARunningStatusDecidesWhetherANewRunStarts) {
  // A live session: refused, the status file untouched, no agent, no event.
  add_session("live-ops", kOpsRulesStage, kOpsRulesStage);
  // The record names a session the manager holds, and that is what makes the run count as live.
  write_status(ops_running_status("live-ops"));
  auto refused = start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Operational-rules extraction is already running");
  // Comparing the whole record shows that the refusal did not even touch a timestamp.
  EXPECT_EQ(status(), ops_running_status("live-ops"));
  EXPECT_FALSE(recorded());
  EXPECT_TRUE(ops_events().empty());

  // A session that is gone: the stale record is overwritten by the new run's.
  write_status(ops_running_status("gone-session"));
  // The agent has to stay, or the new run could settle before the three checks on its running
  // record.
  steps(json::array({stay()}));
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(status().session_id, *started);
  EXPECT_EQ(status().status, "running");
  EXPECT_FALSE(status().completed_at);
  pty::kill_session_by_id(*state_->pty_manager.lock(), *started);
  // A killed session is judged like an agent that left by itself without a file, neither as timed
  // out nor as interrupted.
  EXPECT_EQ(settled().error, "Operational-rules extraction did not produce output");
}

TEST_F(OpsRulesRunTest, RefusalsBeforeAnySpawn) {
  // Sign-in not confirmed: the failed status, its event and the coded error.
  auto unconfirmed = start(signed_out);
  ASSERT_FALSE(unconfirmed);
  EXPECT_EQ(unconfirmed.error(), "SIGNIN_UNCONFIRMED: sign-in not confirmed (unauthenticated)");
  const records::OpsRulesStatus refused = status();
  EXPECT_EQ(refused.status, "failed");
  // The stored reason is a short code with the probe's word, while the caller gets the longer
  // coded message; both forms are fixed here.
  EXPECT_EQ(refused.error, "signin_unconfirmed:unauthenticated");
  EXPECT_TRUE(refused.started_at && refused.completed_at);
  // The refusal comes before a session exists, so neither the record nor the event names one.
  EXPECT_FALSE(refused.session_id);
  EXPECT_EQ(ops_events(), (std::vector<json>{{{"status", "failed"}, {"error", "signin_unconfirmed:unauthenticated"}}}));

  // Every slot busy: refused, nothing written, no event.
  set_session_cap(3);
  // These sessions belong to another stage and still fill the cap of 3, so the slots are shared by
  // all kinds of agent.
  for (const char* id : {"busy-1", "busy-2", "busy-3"}) add_session(id, "implementation", support::kTaskId);
  auto busy = start();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "All agent slots busy (3/3). Retry later.");
  // The record of the sign-in refusal is still there unchanged: a busy refusal, unlike that one,
  // leaves no trace in the status file.
  EXPECT_EQ(status(), refused);
  EXPECT_EQ(ops_events().size(), 1u);
  EXPECT_FALSE(recorded()) << "no agent was started";
}

TEST_F(OpsRulesRunTest, AnAgentThatCannotBeRegisteredEndsItsRunFailed) {
  // The manager's own limit below the project's cap: the slot count passes, the registration does not.
  const std::uint32_t limit = state_->pty_manager.lock()->max_sessions();
  // Were the manager's limit 4, the cap would be 14: four busy sessions leave ten slots by the
  // project's count, yet the manager has no room for a fifth.
  set_session_cap(static_cast<int>(limit) + 10);
  for (std::uint32_t i = 0; i < limit; ++i)
    add_session("busy-" + std::to_string(i), "implementation", support::kTaskId);
  steps(json::array({stay()}));
  auto started = start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Concurrency limit reached: " + std::to_string(limit) + "/" + std::to_string(limit) +
                                 " PTY sessions active");
  const records::OpsRulesStatus failed = status();
  EXPECT_EQ(failed.status, "failed");
  EXPECT_EQ(failed.error, started.error());
  // The run had its session id before the registration was refused, so the failed record and the
  // event both carry it.
  ASSERT_TRUE(failed.session_id);
  EXPECT_TRUE(failed.started_at && failed.completed_at);
  // The failure is the single event: no "running" was announced for a session that never got into
  // the manager.
  EXPECT_EQ(ops_events(),
            (std::vector<json>{{{"status", "failed"}, {"error", started.error()}, {"sessionId", *failed.session_id}}}));
}

TEST_F(OpsRulesRunTest, TheStatusCommandRepairsARunWhoseSessionIsGone) {
  struct Case {
    std::string_view name;
    std::optional<std::string> session_id;
    bool rules;
    bool instructions;
    std::string_view status;
    std::optional<std::string_view> error;
  };
  const Case cases[] = {
      {"rules in place", "gone", true, true, "completed", {}},
      {"rules in place, no instruction files", "gone", true, false, "completed", {}},
      {"no rules", "gone", false, true, "failed", "Operational-rules extraction was interrupted"},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    // Both files are removed and then made again as the case asks, so no case inherits the rules
    // or instructions of the one before.
    fs::remove(rules_file(), ignored);
    fs::remove(root_ / "CLAUDE.md", ignored);
    if (c.rules) support::write_text(rules_file(), std::string(kOpsOneRule));
    if (c.instructions) write_instructions();
    records::OpsRulesStatus stale = ops_running_status("x");
    stale.session_id = c.session_id;
    // Stale values on purpose: a repair to completed has to clear the error and replace the hash,
    // and a repair to failed has to put its own error in place.
    stale.error = "an earlier error";
    stale.source_hash = "old-hash";
    write_status(stale);

    auto answered = ops_rules_extraction_status(*state_);
    ASSERT_TRUE(answered) << c.name << ": " << answered.error();
    EXPECT_EQ(*answered, status()) << c.name << ": the repair is written";
    EXPECT_EQ(answered->status, c.status) << c.name;
    EXPECT_EQ(answered->error, c.error ? std::optional<std::string>(*c.error) : std::nullopt) << c.name;
    EXPECT_TRUE(answered->completed_at) << c.name;
    // The repair closes the old run rather than opening a new one, so its start and session stay
    // as they were.
    EXPECT_EQ(answered->started_at, stale.started_at) << c.name;
    EXPECT_EQ(answered->session_id, stale.session_id) << c.name;
    // Traced through the table: the first case expects the hash of CLAUDE.md; the second has no
    // instruction files, so its expected hash is empty and "old-hash" is dropped; the third fails
    // and keeps "old-hash".
    const auto expected_hash = c.status == "completed" ? project_knowledge::ops_rules_source_hash(root_)
                                                       : std::optional<std::string>("old-hash");
    EXPECT_EQ(answered->source_hash, expected_hash) << c.name;
  }

  // A live session's record, one naming no session, a settled one and an
  // unreadable file are answered as read.
  add_session("live-ops", kOpsRulesStage, kOpsRulesStage);
  records::OpsRulesStatus done;
  done.status = "completed";
  done.source_hash = "h";
  records::OpsRulesStatus sessionless = ops_running_status("x");
  // With no session named there is nothing to look up in the manager, so the record stays
  // "running" instead of being declared dead.
  sessionless.session_id.reset();
  for (const auto& kept : {ops_running_status("live-ops"), sessionless, done}) {
    write_status(kept);
    auto answered = ops_rules_extraction_status(*state_);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, kept);
    EXPECT_EQ(status(), kept);
  }
  // JSON cut off in the middle is answered as a status that was never set, not as an error of the
  // command.
  support::write_text(korvane() / "ops-rules" / "status.json", "{\"status\": ");
  auto unreadable = ops_rules_extraction_status(*state_);
  ASSERT_TRUE(unreadable) << unreadable.error();
  EXPECT_EQ(unreadable->status, "not_started");
  EXPECT_TRUE(ops_events().empty()) << "the repair sends no event";
}

TEST_F(OpsRulesRunTest, AnOldMonitorLeavesANewerRunsStatusAlone) {
  for (const bool at_the_budget : {false, true}) {
    // In the second round the file still says "running" for newer-run. No such session is in the
    // manager, so the record counts as stale and the start goes through.
    steps(json::array({stay()}));
    auto started = start();
    ASSERT_TRUE(started) << started.error();
    // Counted after the start, whose own "running" event is thereby included; from here on the
    // number must not grow.
    const std::size_t told = ops_events().size();
    const records::OpsRulesStatus newer = ops_running_status("newer-run");
    // Stands in for a newer run taking over the file. It has to happen while the old agent lives,
    // before its monitor has a verdict to write.
    write_status(newer);
    // Either the session ends on its own, or the budget stops it.
    if (at_the_budget)
      ASSERT_TRUE(spend_the_budget_until([&] { return !in_manager(*started); }));
    else
      pty::kill_session_by_id(*state_->pty_manager.lock(), *started);
    ASSERT_TRUE(support::eventually([&] { return !in_manager(*started); })) << at_the_budget;
    // Two whole polls of the monitor, or its end.
    ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
    // The record names another session than the one the monitor watched, so neither way of ending
    // may overwrite it.
    EXPECT_EQ(status(), newer) << at_the_budget;
    EXPECT_EQ(ops_events().size(), told) << at_the_budget << ": nothing was told";
  }
}

TEST_F(OpsRulesRunTest, AProjectWithoutInstructionFilesGetsTheEmptyRules) {
  // The set-up writes no CLAUDE.md, so there is nothing to hash and the list falls back to its
  // placeholder line.
  EXPECT_FALSE(project_knowledge::ops_rules_source_hash(root_));
  EXPECT_EQ(project_knowledge::list_instruction_files_text(root_), "- (no instruction files found)");
  write_no_source_ops_rules(app_, korvane());
  // Fixes the exact bytes: two spaces of indent and no newline at the end.
  EXPECT_EQ(support::read_text(rules_file()), "{\n  \"rules\": []\n}");
  EXPECT_TRUE(has_ops_rules(korvane()));
  const records::OpsRulesStatus settled_status = status();
  EXPECT_EQ(settled_status.status, "completed");
  ASSERT_TRUE(settled_status.started_at);
  // No agent ran, so the start and the completion carry the same time.
  EXPECT_EQ(settled_status.completed_at, settled_status.started_at);
  EXPECT_FALSE(settled_status.error || settled_status.session_id || settled_status.source_hash);
  EXPECT_EQ(ops_events(), (std::vector<json>{{{"status", "completed"}}}));
}

TEST_F(OpsRulesRunTest, TheEmptyRulesAreNeverWrittenThroughALinkedFolder) {
  const fs::path outside = root_ / "outside";
  // The target has to be a real folder: with a dangling link the writes could fail for that reason
  // alone and the test would prove nothing.
  fs::create_directories(outside);
  // A link cannot be created over an existing path, so whatever stands there is cleared first.
  fs::remove_all(korvane() / "ops-rules");
  fs::create_directory_symlink(outside, korvane() / "ops-rules");
  write_no_source_ops_rules(app_, korvane());
  EXPECT_TRUE(fs::is_empty(outside)) << "neither rules.json nor status.json went through the link";
  // The completed event is still sent, although nothing was stored through the link.
  EXPECT_EQ(ops_events(), (std::vector<json>{{{"status", "completed"}}}));
}

}  // namespace
}  // namespace korvane::extraction_runs::testing
