// Design-system runs with the stand-in agent CLI against the real tools: a run
// that fetches its context and writes the document completes, and its re-run
// too while the documents stay; runs that leave the default template fail;
// the default-template test itself; one live run at a time and the slot
// check; the stale-run repair; and a project without the design-system folder.
#include <gmock/gmock.h>

#include "agents/cli/signin_probe.h"
#include "agents/docs/builtin_agent_documents.h"
#include "store/config/project_scaffold.h"
#include "extraction_fixture.h"
#include "knowledge/extraction_runs/design_extraction.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "base/logging/log_capture.h"
#include "agents/pty/session_lookup.h"
#include "support/session_processes.h"
#include "support/text_files.h"
#include "support/monitor_polls.h"

namespace korvane::extraction_runs::testing {
namespace {

using ::testing::HasSubstr;

// The messages of the warnings a capture saw, one per line.
std::string design_warnings(const logging::LogCapture& capture) {
  std::string lines;
  // Other levels are skipped, so a text found in the result was really logged as a warning.
  for (const auto& event : capture.events())
    if (event.level == logging::Level::Warn) lines += event.message + "\n";
  return lines;
}

// The scaffolding's default design-system.md.
const std::string kDefaultDesignDocument =
    "# Design System\n\n> This is a default template. Run design system extraction to populate with your project's "
    "actual design system.\n\n## Colors\n\n_No color tokens detected._\n\n## Typography\n\n_No typography tokens "
    "detected._\n\n## Spacing\n\n_No spacing scale detected._\n\n## Components\n\n_No component patterns "
    "detected._\n\n## Conventions\n\n_No styling conventions detected._\n";

// Its first three lines lack the default-template marker, so a document with this text counts as
// extracted, whether the agent wrote it or the test put it there.
constexpr std::string_view kExtractedDesign = "# Design System\n\n## Overview\n\nTailwind with a slate palette.\n";

// Wraps the start, the status file and the status events of design runs. A run reports in two
// places, the file and the events, and the tests wait for each separately because one may be
// visible before the other.
class DesignExtractionTest : public ExtractionTest {
 protected:
  Result<std::string> run() {
    auto started = run_design_extraction(app_, *state_);
    if (started) registered(*started);
    return started;
  }

  fs::path document() const { return korvane() / "design-system" / "design-system.md"; }
  fs::path status_file() const { return korvane() / "design-system" / "status.json"; }
  records::ExtractionStatus status() const { return read_design_extraction_status(korvane()); }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test would go on
  // with the old status.
  void write_status(const records::ExtractionStatus& status) {
    ASSERT_TRUE(write_design_extraction_status(korvane(), status));
  }
  // Returns the status even when the wait runs out, so the caller's expectations show what it was
  // stuck on. Call it after a start has written "running"; with a status from before the run it
  // would return at once.
  records::ExtractionStatus settled() {
    EXPECT_TRUE(support::eventually([&] { return status().status != records::kExtractionRunning; }));
    return status();
  }
  std::vector<json> design_events() { return events(kDesignStatusEvent); }
  // Waits only until the manager has dropped the session. The status is settled separately, so a
  // test that needs the outcome calls settled() afterwards.
  void kill(const std::string& session_id) {
    pty::kill_session_by_id(*state_->pty_manager.lock(), session_id);
    ASSERT_TRUE(support::eventually([&] { return !in_manager(session_id); }));
  }
};

TEST_F(DesignExtractionTest, ARunThatFetchesItsContextAndWritesTheDocumentCompletesAndSoDoesItsReRun) {
  scaffold();
  // Ties the constant to what the scaffolding really writes. The other tests put this constant in
  // place as the template, and would test the wrong text if the two drifted apart.
  ASSERT_EQ(support::read_text(document()), kDefaultDesignDocument);
  serve_real_tools();
  // The agent follows the order its prompt demands: the context call first, then the document. The
  // tokens file is not written, and the run still completes.
  steps(json::array({tool_call("korvane_get_design_system_context"),
                     write_file(".korvane/design-system/design-system.md", std::string(kExtractedDesign)),
                     {{"exit", 0}}}));
  auto started = start_design_extraction(app_, *state_);
  ASSERT_TRUE(started) << started.error();
  registered(started->session_id);

  const auto args = argv();
  EXPECT_EQ(args.at(0), "-p");
  // The prompt is found by position, the options below by name. An argument inserted before it
  // would move it away from index 3.
  EXPECT_EQ(args.at(3),
            "## Load Your Working Context First\n\nYour working context for this extraction is delivered through a "
            "tool call. Before scanning the project, call the `korvane_get_design_system_context` tool and read the "
            "result in full, then follow it.\n\nMake this call yourself: it must be your own direct tool call and "
            "your first tool call. Do NOT delegate the fetch to a sub-agent, the Agent/Task tool, or a "
            "`SendMessage` relay — spawning a helper to load context stalls the session on an unloaded tool schema "
            "and forces the builder to restart.");
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(args, "--max-turns"), "200");
  EXPECT_EQ(option(args, "--model"), "sonnet");
  EXPECT_EQ(option(args, "--effort"), "medium");
  EXPECT_TRUE(has(args, "--exclude-dynamic-system-prompt-sections"));
  EXPECT_TRUE(has(args, "--mcp-config"));
  EXPECT_FALSE(has(args, "--disallowedTools")) << "the extractor must be able to write its files";
  // The script's write paths are relative, so the document lands in the project only if the agent
  // runs in its root.
  EXPECT_EQ(fs::path(record()["cwd"].get<std::string>()), root_);

  const records::ExtractionStatus ended = settled();
  EXPECT_EQ(ended.status, "completed");
  EXPECT_EQ(ended.session_id, started->session_id);
  EXPECT_FALSE(ended.error);
  EXPECT_TRUE(ended.started_at && ended.completed_at);

  const json results = record()["toolResults"];
  // Exactly one tool was called, and its answer names this project's root, which shows that the
  // context was made for this project.
  ASSERT_EQ(results.size(), 1u) << results.dump();
  EXPECT_EQ(results[0]["result"]["content"][0]["text"],
            "Scan the project at " + root_.string() +
                " and extract its design system. Produce .korvane/design-system/design-system.md and "
                ".korvane/design-system/design-tokens.json. Follow the instructions in your system prompt.");

  // The re-run from the settings: its agent writes nothing, the earlier document stays, so it completes.
  steps(json::array({{{"exit", 0}}}));
  auto again = start_design_extraction(app_, *state_);
  ASSERT_TRUE(again) << again.error();
  registered(again->session_id);
  // Two events for each of the two runs. Waiting for the status alone could read the list before
  // the last event has arrived.
  EXPECT_TRUE(support::eventually([&] { return design_events().size() == 4; }));
  // The order and the session ids are compared together, so an end reported under the other run's
  // session would show. A completed run's event has no error key.
  EXPECT_EQ(design_events(), (std::vector<json>{{{"status", "running"}, {"sessionId", started->session_id}},
                                                {{"status", "completed"}, {"sessionId", started->session_id}},
                                                {{"status", "running"}, {"sessionId", again->session_id}},
                                                {{"status", "completed"}, {"sessionId", again->session_id}}}));
  EXPECT_EQ(status().session_id, again->session_id);

  // Two starts within 30 seconds: one analytics event.
  EXPECT_EQ(telemetry_->of("design_system_extraction.started"), (std::vector<json>{{{"surface", "settings"}}}));
}

TEST_F(DesignExtractionTest, TheRunSettlesOnlyOnTheMarkdownDocument) {
  struct Case {
    std::string name;
    json script;  // what the agent does before it exits
    std::string outcome;
  };
  const std::string crlf_default = "# Design System\r\n\r\n> This is a default template. Run it.\r\n";
  // The outcome hangs on whether design-system.md still counts as the default template. Tokens
  // alone leave the template in place and fail; an empty document has no marker and completes.
  const std::vector<Case> cases = {
      {"writes nothing", json::array(), "failed"},
      {"writes only the tokens",
       json::array({write_file(".korvane/design-system/design-tokens.json", "{\"meta\": {}}\n")}), "failed"},
      {"keeps the template with CRLF line endings",
       json::array({write_file(".korvane/design-system/design-system.md", crlf_default)}), "failed"},
      {"leaves the document empty", json::array({write_file(".korvane/design-system/design-system.md", "")}),
       "completed"},
  };
  scaffold();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the template back before each run. An extracted document left by an earlier one would
    // let an agent that writes nothing complete, as the re-run in the test above does.
    support::write_text(document(), kDefaultDesignDocument);
    json script = c.script;
    script.push_back({{"exit", 0}});
    steps(script);
    // Events pile up over the cases, so each case counts from here: one for running, one for the
    // end.
    const std::size_t before = design_events().size();
    auto started = run();
    ASSERT_TRUE(started) << started.error();
    const records::ExtractionStatus ended = settled();
    EXPECT_EQ(ended.status, c.outcome);
    EXPECT_EQ(ended.session_id, *started);
    EXPECT_TRUE(ended.started_at && ended.completed_at);
    json told = {{"status", c.outcome}, {"sessionId", *started}};
    if (c.outcome == "failed") {
      EXPECT_EQ(ended.error, "Extraction did not produce output");
      told["error"] = "Extraction did not produce output";
    } else {
      EXPECT_FALSE(ended.error);
    }
    // The status may settle before its event is seen; without this wait, back() could still be the
    // running event.
    EXPECT_TRUE(support::eventually([&] { return design_events().size() == before + 2; }));
    EXPECT_EQ(design_events().back(), told);
  }
}

TEST_F(DesignExtractionTest, TheDefaultTemplateTest) {
  scaffold();
  struct Case {
    std::string name;
    std::optional<std::string> text;  // none: no file
    bool is_default;
  };
  const std::vector<Case> cases = {
      {"the scaffolding's template", kDefaultDesignDocument, true},
      {"the marker amid other text on the first line", "see > This is a default template. here\n", true},
      {"the marker on the third line", "# A\nB\n> This is a default template.\n", true},
      {"the marker on the fourth line", "# A\n\nB\n> This is a default template.\n", false},
      {"the template with CRLF endings", "# Design System\r\n\r\n> This is a default template.\r\n", true},
      {"an empty file", "", false},
      {"an extracted document", std::string(kExtractedDesign), false},
      {"not UTF-8", std::string("# Design \xff\xfe System\n"), true},
      {"no file", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case without a file needs the path to be free, and no case may see the text of the one
    // before.
    fs::remove(document());
    if (c.text) support::write_text(document(), *c.text);
    EXPECT_EQ(design_system_is_default(korvane()), c.is_default);
  }
  // A link in the document's place is not followed, whatever it points at.
  const fs::path elsewhere = root_ / "elsewhere.md";
  // The target's text would count as extracted if it were read, so the answer "default" can only
  // come from not following the link.
  support::write_text(elsewhere, std::string(kExtractedDesign));
  fs::remove(document());
  fs::create_symlink(elsewhere, document());
  EXPECT_TRUE(design_system_is_default(korvane()));
}

TEST_F(DesignExtractionTest, TheAgentGetsTheExtractorPromptAndOneLiveRunAtATime) {
  scaffold();
  // Keeps the first run alive, so that the second start meets a live session and not a finished
  // one.
  steps(json::array({{{"waitForever", true}}}));
  auto started = run();
  ASSERT_TRUE(started) << started.error();
  const auto prompt_file = option(argv(), "--append-system-prompt-file");
  ASSERT_TRUE(prompt_file);
  const auto document_text = agent_docs::builtin_agent_document(kDesignRole);
  ASSERT_TRUE(document_text && !document_text->empty());
  // The file is an introduction with the project's root filled in, a rule, and then the built-in
  // document unchanged. Comparing the whole text catches a lost or altered part of any of them.
  EXPECT_EQ(support::read_text(*prompt_file),
            "You are the korvane design system extractor agent. Your job is to scan the project at " + root_.string() +
                " and produce two output files:\n1. .korvane/design-system/design-system.md — structured design "
                "system documentation\n2. .korvane/design-system/design-tokens.json — machine-readable token "
                "values\n\nUse the Write tool to create both files. Overwrite the existing default templates.\nRead "
                "the project's CSS files, token definitions, theme configs, and design docs to extract the actual "
                "design system. If the project has no styling, produce minimal output noting that no conventions "
                "were detected.\n\n---\n\n" +
                std::string(*document_text));

  const records::ExtractionStatus running = status();
  EXPECT_EQ(running.status, "running");
  EXPECT_EQ(running.session_id, *started);
  // Clears what the first agent recorded; otherwise recorded() below would be true whether or not
  // the refused start spawned an agent.
  forget_record();
  auto second = run();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Design system extraction is already running");
  EXPECT_EQ(status(), running);
  EXPECT_FALSE(recorded());
  // The one event is the first run's start: a refused start sends none.
  EXPECT_EQ(design_events().size(), 1u);

  // A killed run is judged by its document like one that exits. The template is still there, so it
  // fails for want of output, and not with the "interrupted" error that the status command gives a
  // run whose session is gone.
  kill(*started);
  const records::ExtractionStatus ended = settled();
  EXPECT_EQ(ended.status, "failed");
  EXPECT_EQ(ended.error, "Extraction did not produce output");
  EXPECT_EQ(ended.started_at, running.started_at);
}

TEST_F(DesignExtractionTest, AllSlotsBusyRefusesWithoutTouchingTheStatus) {
  scaffold();
  // A finished record with a completion time, so that any write by the refused start would show as
  // a difference.
  records::ExtractionStatus earlier;
  earlier.status = "completed";
  earlier.completed_at = "2026-01-02T03:04:05Z";
  write_status(earlier);
  // Three sessions of another kind fill the cap of three, which shows that the limit is not
  // counted over extraction runs alone.
  set_session_cap(3);
  for (const char* id : {"busy-1", "busy-2", "busy-3"}) add_session(id, "implementation", support::kTaskId);
  auto busy = run();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "All agent slots busy (3/3). Retry later.");
  EXPECT_EQ(status(), earlier);
  EXPECT_FALSE(recorded());
  EXPECT_TRUE(design_events().empty());
}

TEST_F(DesignExtractionTest, TheStatusCommandSettlesARunWhoseSessionIsGoneWithoutAnEvent) {
  scaffold();
  // No session of this id is ever added, so the run counts as dead. The old error is there to be
  // replaced when the repair fails the run, and to be cleared when it completes it.
  records::ExtractionStatus dead;
  dead.status = "running";
  dead.started_at = "2026-01-02T03:04:05Z";
  dead.session_id = "dead-session";
  dead.error = "an old error";
  struct Case {
    std::string name;
    std::string text;
    std::string outcome;
    std::optional<std::string> error;
  };
  // With its session gone, the run is judged by what it left behind: an extracted document makes
  // it completed, the template makes it failed.
  const std::vector<Case> cases = {
      {"document written", std::string(kExtractedDesign), "completed", std::nullopt},
      {"template still there", kDefaultDesignDocument, "failed", "Extraction was interrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::write_text(document(), c.text);
    // The status command has rewritten the record in the case before, so the dead run is put back
    // each time.
    write_status(dead);
    auto answered = design_extraction_status(*state_);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(answered->status, c.outcome);
    EXPECT_EQ(answered->error, c.error);
    EXPECT_TRUE(answered->completed_at);
    // The repair changes the status, the error and the completion time; the start and the session
    // still identify the run.
    EXPECT_EQ(answered->started_at, dead.started_at);
    EXPECT_EQ(answered->session_id, dead.session_id);
    EXPECT_EQ(status(), *answered) << "the repair is written";
  }
  EXPECT_TRUE(design_events().empty());

  // Answered as read: a live session's run and a "running" status without a session.
  add_session("live-session", "implementation", support::kTaskId);
  records::ExtractionStatus live;
  live.status = "running";
  live.session_id = "live-session";
  // A "running" status that names no session gives nothing to look up, so it is left alone and not
  // taken for a dead run.
  records::ExtractionStatus anonymous;
  anonymous.status = "running";
  for (const auto& kept : {live, anonymous}) {
    write_status(kept);
    auto answered = design_extraction_status(*state_);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, kept);
    EXPECT_EQ(status(), kept);
  }
}

TEST_F(DesignExtractionTest, WithoutTheDesignSystemFolderTheAgentRunsAndNothingIsRecorded) {
  scaffold();
  // Removed after the scaffolding, so the missing folder is the only thing that sets this project
  // apart from the others.
  fs::remove_all(korvane() / "design-system");
  steps(json::array({{{"exit", 0}}}));
  std::string warnings;
  // Declared outside the block because it is needed after the capture has ended. It begins as a
  // failure, so the assertion below can pass only on the result of the start.
  Result<std::string> started = fail(std::string("not run"));
  {
    // The capture lasts for this block only, so the warnings are copied out before it closes.
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scoped(pipeline);
    started = run();
    warnings = design_warnings(*capture);
  }
  // A status that cannot be written is only warned about; the agent has started all the same.
  ASSERT_TRUE(started) << started.error();
  EXPECT_THAT(warnings,
              HasSubstr("Warning: failed to write extraction status: Failed to write extraction status.json: "));
  // The monitor has an end to notice only once the session is gone, so this comes before the wait
  // for its polls.
  EXPECT_TRUE(support::eventually([&] { return !in_manager(*started); }));

  auto answered = design_extraction_status(*state_);
  ASSERT_TRUE(answered) << answered.error();
  // With no status file to read, the command answers with the default record and not with an
  // error.
  EXPECT_EQ(*answered, records::ExtractionStatus{});
  // Two whole polls of the monitor, or its end.
  ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
  // This check and the next are about things that must not happen, and they would pass too early
  // if the monitor had not had its turn first.
  EXPECT_FALSE(fs::exists(korvane() / "design-system")) << "the folder is never created here";
  EXPECT_EQ(design_events(), (std::vector<json>{{{"status", "running"}, {"sessionId", *started}}}))
      << "the monitor, reading no run, ended without a word";
}

}  // namespace
}  // namespace korvane::extraction_runs::testing
