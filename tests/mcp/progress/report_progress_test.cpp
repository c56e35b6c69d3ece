// korvane_report_progress as a stage agent reports: the agent's numbers stored
// and shown as given, in call order, and the integer reader's refusals.
#include <thread>

#include "pipeline/stage_pipeline/stages/change_requests.h"
#include "mcp/approvals/task_server_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Puts a task in its implementation stage and connects as that task's implementer. The tests call
// the tool and compare three things: the answer's text, the events in the stored state, and the
// events emitted to listeners. The last test also runs a second writer on the same state file.
class ReportProgressTest : public TaskServerTest {
 protected:
  void SetUp() override {
    // store() and connect_as() belong to the base fixture, so its set-up has to run first.
    TaskServerTest::SetUp();
    store(task_at("implementation", 1, 3));
    connect_as("implementation", std::string(kTask), "implementer");
  }
};

TEST_F(ReportProgressTest, ReportsAreStoredAndShownAsTheAgentGaveThemInCallOrder) {
  // No sync orchestrator runs here: the commit request does nothing and the call still succeeds.
  EXPECT_EQ(call("korvane_report_progress",
                 {{"task_id", kTask}, {"phase", 2}, {"percentage", 150}, {"description", "Wiring the API"}}),
            ok("Progress updated: phase 2, 150% \u2014 Wiring the API"));
  // Integers may also come as text with spaces around them: " -7 " is read as -7. An empty
  // description counts as given, so the answer simply ends after the dash.
  EXPECT_EQ(call("korvane_report_progress",
                 {{"task_id", kTask}, {"phase", " -7 "}, {"percentage", "-5"}, {"description", ""}}),
            ok("Progress updated: phase -7, -5% \u2014 "));
  const records::StateJson task = stored();
  // ASSERT, because the lines below index both events.
  ASSERT_EQ(task.events.size(), 2u);
  // The timestamp is copied from the event itself, so this pins the keys and the other values but
  // not the time. The second report has already moved updated_at on.
  EXPECT_EQ(task.events[0], (json{{"type", "progress_report"},
                                  {"phase", 2},
                                  {"percentage", 150},
                                  {"description", "Wiring the API"},
                                  {"timestamp", task.events[0]["timestamp"]}}));
  // The newest event and updated_at carry the same time.
  EXPECT_EQ(task.events[1], (json{{"type", "progress_report"},
                                  {"phase", -7},
                                  {"percentage", -5},
                                  {"description", ""},
                                  {"timestamp", task.updated_at}}));
  EXPECT_EQ(task.phase, 1u);  // the stored phase is not the agent's
  EXPECT_EQ(
      emitted(),
      (std::vector<std::pair<std::string, json>>{
          {"mcp:progress", {{"taskId", kTask}, {"phase", 2}, {"percentage", 150}, {"description", "Wiring the API"}}},
          {"mcp:progress", {{"taskId", kTask}, {"phase", -7}, {"percentage", -5}, {"description", ""}}}}));
}

TEST_F(ReportProgressTest, TheFirstMissingOrInvalidArgumentIsReportedAndNothingIsWritten) {
  const std::string before = stored_text();
  struct Case {
    json arguments;
    std::string refusal;
  };
  // Each row breaks one argument. 40.5 is refused rather than cut to 40, "4 0" because of its
  // inner space, and the number 7 as a description counts as missing instead of being turned into
  // text.
  for (const auto& c : std::vector<Case>{
           {{{"phase", 1}, {"percentage", 1}, {"description", "d"}}, "Missing required argument: task_id"},
           {{{"task_id", kTask}, {"percentage", 1}, {"description", "d"}},
            "Missing or invalid integer argument: phase"},
           {{{"task_id", kTask}, {"phase", 1}, {"percentage", 40.5}, {"description", "d"}},
            "Missing or invalid integer argument: percentage"},
           {{{"task_id", kTask}, {"phase", 1}, {"percentage", "4 0"}, {"description", "d"}},
            "Missing or invalid integer argument: percentage"},
           {{{"task_id", kTask}, {"phase", 1}, {"percentage", 1}, {"description", 7}},
            "Missing required argument: description"},
       }) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call("korvane_report_progress", c.arguments), error(c.refusal));
  }
  EXPECT_EQ(stored_text(), before);
  EXPECT_TRUE(emitted().empty());
}

TEST_F(ReportProgressTest, ReportsAndTheBuildersChangeRequestsOfTheSameTaskAreAllKept) {
  // The builder's change requests do not pass through the dispatcher's task
  // lock; only the state file's own lock keeps the two writers apart.
  constexpr int kRounds = 40;
  // Nothing between here and join() may return early: destroying a thread that is still joinable
  // ends the whole test program.
  std::thread builder([&] {
    for (int round = 0; round < kRounds; ++round) {
      records::StateJson ignored;
      EXPECT_TRUE(stages::record_changes_requested(folder_, ignored, "request " + std::to_string(round)));
    }
  });
  for (int round = 0; round < kRounds; ++round)
    EXPECT_FALSE(
        call("korvane_report_progress", {{"task_id", kTask}, {"phase", round}, {"percentage", 0}, {"description", "d"}})
            .is_error);
  builder.join();

  // Parsing without exceptions gives a discarded value for a half-written file, which then fails
  // here instead of throwing.
  const auto parsed = json::parse(stored_text(), nullptr, false);
  ASSERT_FALSE(parsed.is_discarded());
  int reports = 0;
  int requests = 0;
  for (const auto& event : stored().events) {
    reports += event["type"] == "progress_report";
    requests += event["type"] == "changes_requested";
  }
  // A write based on an outdated read would drop the other writer's event and leave fewer than 40
  // of one kind.
  EXPECT_EQ(reports, kRounds);
  EXPECT_EQ(requests, kRounds);
}

}  // namespace
}  // namespace korvane::mcp::testing
