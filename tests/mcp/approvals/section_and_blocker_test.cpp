// korvane_approve_section and korvane_report_blocker: a section approval as a
// task event, and a blocker that reaches the crash-report service, tagged with
// the stored stage and phase, only while a crash-reporting client is installed.
#include "task_server_fixture.h"
#include "services/crash_reporting/agent_blocker_report.h"
#include "base/logging/crash_reporter.h"
#include "support/recording_crash_reporter.h"

namespace korvane::mcp::testing {
namespace {

using Emits = std::vector<std::pair<std::string, json>>;
using support::RecordingCrashReporter;

// Tests begin with a session on task-1 at implementation, phase 2 of 3, and with no
// crash-reporting client installed by SetUp. A test that wants reports to be sent calls
// install_reporter itself.
class SectionAndBlockerTest : public TaskServerTest {
 protected:
  void SetUp() override {
    TaskServerTest::SetUp();
    store(task_at("implementation", 2, 3));
    connect_as("implementation", std::string(kTask), "implementer");
  }
  void TearDown() override {
    // The installed client outlives the test object, so it is removed here even when a test has
    // not installed one. Otherwise a later test that expects crash reporting to be off would find
    // this recorder still in place.
    logging::install_crash_reporter_client(nullptr);
    TaskServerTest::TearDown();
  }
  // The test keeps the same object that was installed, so it can read the recorded reports after
  // the calls.
  std::shared_ptr<RecordingCrashReporter> install_reporter() {
    auto reporter = std::make_shared<RecordingCrashReporter>();
    logging::install_crash_reporter_client(reporter);
    return reporter;
  }
};

// Approvals are not merged: approving "api" twice leaves two events, with the empty section
// between them. An empty section_id is a given value, not a missing one, and it explains the
// double space in its answer.
TEST_F(SectionAndBlockerTest, EachSectionApprovalIsOneEventEvenForTheEmptySection) {
  const auto stages_before = stored().stages;
  EXPECT_EQ(call("korvane_approve_section", {{"task_id", kTask}, {"section_id", "api"}}),
            ok("Section api approved for task task-1"));
  EXPECT_EQ(call("korvane_approve_section", {{"task_id", kTask}, {"section_id", ""}}),
            ok("Section  approved for task task-1"));
  EXPECT_EQ(call("korvane_approve_section", {{"task_id", kTask}, {"section_id", "api"}}),
            ok("Section api approved for task task-1"));
  const records::StateJson task = stored();
  ASSERT_EQ(task.events.size(), 3u);
  // The timestamp is copied from the event itself since its value cannot be known. The comparison
  // is thus about the exact set of keys and the empty section_id.
  EXPECT_EQ(task.events[1],
            (json{{"type", "section_approved"}, {"section_id", ""}, {"timestamp", task.events[1]["timestamp"]}}));
  EXPECT_EQ(task.events[2]["section_id"], "api");
  // After three calls updated_at carries the time of the last event, so an approval also marks the
  // task as changed.
  EXPECT_EQ(task.updated_at, task.events[2]["timestamp"]);
  EXPECT_EQ(task.stage, "implementation");
  EXPECT_EQ(task.stages, stages_before);  // no stage status is touched
  const Emits sent = emitted();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], (std::pair<std::string, json>{"mcp:section-approved", {{"taskId", kTask}, {"sectionId", ""}}}));

  // Leaving section_id out is refused, unlike the empty string above, and the count stays at
  // three.
  EXPECT_EQ(call("korvane_approve_section", {{"task_id", kTask}}), error("Missing required argument: section_id"));
  EXPECT_EQ(stored().events.size(), 3u);
}

TEST_F(SectionAndBlockerTest, ABlockerIsSentWithTheStoredStageAndPhaseWhileCrashReportingIsOn) {
  auto reporter = install_reporter();
  const std::string before = stored_text();
  struct Case {
    json description;  // null: not given
    std::string message;
  };
  // Three of the rows give the summary alone: no description, one of white space only, and one
  // that is a number. The remaining row is trimmed and set off by a blank line, so "  see log  "
  // becomes "see log" after two newlines.
  for (const auto& c : std::vector<Case>{
           {nullptr, "[agent blocker] The build needs a licence key"},
           {"   \n\t ", "[agent blocker] The build needs a licence key"},
           {"  see log  ", "[agent blocker] The build needs a licence key\n\nsee log"},
           {42, "[agent blocker] The build needs a licence key"},
       }) {
    SCOPED_TRACE(c.description.dump());
    // The stage "scope" and phase 9 are decoys. The answer, the tags and the notice must all show
    // implementation and 2 from the stored task, whatever the agent claims.
    json arguments{{"task_id", kTask}, {"summary", "The build needs a licence key"}, {"stage", "scope"}, {"phase", 9}};
    // A null row leaves the key out of the call instead of sending a JSON null.
    if (!c.description.is_null()) arguments["description"] = c.description;
    EXPECT_EQ(call("korvane_report_blocker", arguments),
              ok("Blocker reported to the korvane team's error tracker (tagged source: agent, task task-1, stage "
                 "implementation). Relay this to the builder along with any workaround you found, then wait for "
                 "direction."));
    const auto reports = reporter->reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().message, c.message);
    // Tags are pairs of strings in a fixed order, so the phase is "2" here, whereas the front-end
    // notice below carries the number 2.
    EXPECT_EQ(reports.back().tags,
              (std::vector<std::pair<std::string, std::string>>{
                  {"source", "agent"}, {"task_id", "task-1"}, {"stage", "implementation"}, {"phase", "2"}}));
    // The notice holds the summary but not the description, in all four rows.
    EXPECT_EQ(emitted(), (Emits{{"mcp:blocker-reported",
                                 {{"taskId", kTask},
                                  {"stage", "implementation"},
                                  {"phase", 2},
                                  {"summary", "The build needs a licence key"}}}}));
  }
  EXPECT_EQ(stored_text(), before);  // the task is read, never written
}

// The builder is still told when crash reporting is off, and the call still succeeds. The
// description "secret" turns up neither in the answer nor in the notice.
TEST_F(SectionAndBlockerTest, WithCrashReportingOffNothingLeavesTheMachineAndTheAnswerSaysSo) {
  EXPECT_EQ(call("korvane_report_blocker", {{"task_id", kTask}, {"summary", "Stuck"}, {"description", "secret"}}),
            ok("Blocker shown to the builder (task task-1, stage implementation); crash reporting is off, so nothing "
               "was sent to the korvane team's error tracker. Relay this to the builder along with any workaround you "
               "found, then wait for direction."));
  EXPECT_EQ(emitted(), (Emits{{"mcp:blocker-reported",
                               {{"taskId", kTask}, {"stage", "implementation"}, {"phase", 2}, {"summary", "Stuck"}}}}));
}

TEST_F(SectionAndBlockerTest, ABlockerThatCannotBeReadSendsNothing) {
  auto reporter = install_reporter();
  EXPECT_EQ(call("korvane_report_blocker", {{"task_id", kTask}}), error("Missing required argument: summary"));
  EXPECT_EQ(call("korvane_report_blocker", {{"summary", "x"}}), error("Missing required argument: task_id"));
  // The session is connected to the missing task too, so the argument agrees with the session and
  // the refusal is about the absent folder.
  connect_as("implementation", "task-gone", "implementer");
  EXPECT_EQ(call("korvane_report_blocker", {{"task_id", "task-gone"}, {"summary", "x"}}),
            error("Task directory not found: task-gone"));
  // A client is installed throughout this test, so an empty list shows that the refusals sent
  // nothing, not that crash reporting was off.
  EXPECT_TRUE(reporter->reports().empty());
  EXPECT_TRUE(emitted().empty());
}

// The message function is called directly, with no server. White space is trimmed at both ends,
// including the no-break space and the ideographic space, but a newline inside the details is
// kept.
TEST(AgentBlockerMessage, DetailsAreTrimmedAndBlankDetailsAddNothing) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
      {std::nullopt, "[agent blocker] s"},
      {"", "[agent blocker] s"},
      {"\u00a0 \u3000", "[agent blocker] s"},  // Unicode white space only
      {" a\nb ", "[agent blocker] s\n\na\nb"},
  };
  for (const auto& [details, message] : cases)
    EXPECT_EQ(crash_reporting::agent_blocker_message("s", details), message) << details.value_or("(none)");
}

}  // namespace
}  // namespace korvane::mcp::testing
