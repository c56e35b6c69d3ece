// The implementer's manual test checklist as it submits it: one manual_tests
// event for the stored phase, and the checklist sent to the implementation view.
#include "agent_server_fixture.h"
#include "mcp/manual_tests/manual_tests.h"
#include "records/task_state/state_json.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp::testing {
namespace {

// Puts one active task on disk, in phase 2 of 3 with a single earlier event, and connects as its
// implementer. Tests read the state file back to see what a call changed.
class ManualTestsTest : public AgentServerTest {
 protected:
  void SetUp() override {
    // Must come first: the folder and the connection below are both built on what the base fixture
    // sets up.
    AgentServerTest::SetUp();
    folder_ = korvane() / "tasks" / "task-1";
    // The task passes through the program's own serializer, so the file has the shape the server
    // reads. It is held as plain JSON so that a test can add a key before storing it, as the one
    // with another owner does.
    json task = json::parse(records::serialize_state_json(base_task()));
    store(task);
    connect_as("implementation", "task-1", "implementer");
  }
  // The stored phase, 2, differs from the phase the first test sends, and updated_at is a fixed
  // old time, so a later write is easy to tell.
  static records::StateJson base_task() {
    records::StateJson task;
    task.id = "task-1";
    task.status = "active";
    task.stage = "implementation";
    task.phase = 2;
    task.total_phases = 3;
    task.created_at = "2026-01-02T03:04:05Z";
    task.updated_at = "2026-01-02T03:04:05Z";
    task.events = {{{"type", "phase_approved"}, {"timestamp", "2026-01-02T03:04:05Z"}, {"phase", 1}}};
    return task;
  }
  void store(const json& task) { support::write_text(folder_ / "state.json", task.dump(2)); }
  // Reads the file afresh on every call and dereferences the result unchecked, so a readable
  // state.json must be in the folder.
  records::StateJson stored() { return *task_store::read_state_json(folder_); }
  std::filesystem::path folder_;
};

// The phase argument, 7, has no effect: the answer, the event and the view all say 2, the phase in
// the state file. The item with an empty description is kept and counted, which is why the answer
// speaks of 3 items.
TEST_F(ManualTestsTest, TheChecklistIsRecordedForTheStoredPhaseAndShown) {
  EXPECT_EQ(call("korvane_submit_manual_tests", {{"task_id", "task-1"},
                                                 {"phase", 7},
                                                 {"phase_title", "Phase 3: Polish"},
                                                 {"items",
                                                  {{{"description", " Open the app "}, {"expected", "it opens"}},
                                                   {{"description", ""}},
                                                   {{"description", "Log in"}}}}}),
            ok("Manual test list submitted: 3 items for phase 2"));
  // Index 0 is the phase_approved event the task began with, so the new one is at index 1.
  const records::StateJson task = stored();
  ASSERT_EQ(task.events.size(), 2u);
  const json& event = task.events[1];
  // Whole-object equality also shows what is left out: the "expected" text of the first item is
  // dropped, while the spaces around its description stay. The heading is cut from "Phase 3:
  // Polish", and the event's time is the task's new updated_at.
  EXPECT_EQ(
      event,
      (json{{"type", "manual_tests"},
            {"timestamp", task.updated_at},
            {"phase", 2},
            {"phase_title", "Polish"},
            {"items", {{{"description", " Open the app "}}, {{"description", ""}}, {{"description", "Log in"}}}}}));
  EXPECT_NE(task.updated_at, "2026-01-02T03:04:05Z");
  // The event's keys are written in byte order.
  const std::string text = support::read_text(folder_ / "state.json");
  // The task's own phase is 2 as well, so the searches start from the items key to find the
  // event's phase and not one standing earlier in the file.
  const std::size_t items = text.find("\"items\"");
  EXPECT_LT(items, text.find("\"phase\": 2", items));
  EXPECT_LT(text.find("\"phase\": 2", items), text.find("\"phase_title\"", items));
  EXPECT_LT(text.find("\"phase_title\"", items), text.find("\"type\": \"manual_tests\"", items));

  // The view gets the same items and the cut title, under camel-case keys and without the
  // timestamp.
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].event, "mcp:manual-tests");
  EXPECT_EQ(json::parse(events()[0].payload_json),
            (json{{"taskId", "task-1"}, {"phase", 2}, {"phaseTitle", "Polish"}, {"items", event["items"]}}));

  // One more list for the same phase is appended, never replacing the first.
  EXPECT_EQ(call("korvane_submit_manual_tests", {{"task_id", "task-1"}, {"items", {{{"description", "Again"}}}}}),
            ok("Manual test list submitted: 1 item for phase 2"));
  // One event from the start plus two lists.
  EXPECT_EQ(stored().events.size(), 3u);
  // A title that was not sent is stored as an empty string; the key is not left out.
  EXPECT_EQ(stored().events[2]["phase_title"], "");
}

// Each bad call is answered with its exact error, and one bad item refuses the whole list.
TEST_F(ManualTestsTest, BadListsAreRefusedBeforeTheTaskIsTouched) {
  const std::string before = support::read_text(folder_ / "state.json");
  struct Case {
    json arguments;
    std::string answer;
  };
  // The braces decide the JSON: {{"description", "x"}} is an object, and so not a list, while one
  // more pair makes an array holding that object. Item positions in the errors count from 0, so a
  // good first item followed by a bad second one is reported as items[1]. A description must be
  // text: the number 5 is answered like a missing one.
  for (const auto& c : std::vector<Case>{
           {{{"items", {{{"description", "x"}}}}}, "Missing required argument: task_id"},
           {{{"task_id", "task-1"}}, "Missing required argument: items (must be a non-empty array)"},
           {{{"task_id", "task-1"}, {"items", "step one"}},
            "Missing required argument: items (must be a non-empty array)"},
           {{{"task_id", "task-1"}, {"items", {{"description", "x"}}}},
            "Missing required argument: items (must be a non-empty array)"},
           {{{"task_id", "task-1"}, {"items", json::array()}}, "items array must contain at least 1 item"},
           {{{"task_id", "task-1"}, {"items", {{{"description", "x"}}, {{"step", "y"}}}}},
            "items[1] missing required field: description"},
           {{{"task_id", "task-1"}, {"items", {"a bare text"}}}, "items[0] missing required field: description"},
           {{{"task_id", "task-1"}, {"items", {{{"description", 5}}}}}, "items[0] missing required field: description"},
       }) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call("korvane_submit_manual_tests", c.arguments), error(c.answer));
  }
  // Compares the raw text after all the cases, so even a rewrite that changed only updated_at
  // would be seen.
  EXPECT_EQ(support::read_text(folder_ / "state.json"), before);
  EXPECT_TRUE(events().empty());
}

// The list itself is valid, so the refusal comes from the stored owner alone. Neither the state
// file nor the view may show any trace of the call.
TEST_F(ManualTestsTest, ATaskAnotherDesktopOwnsIsLeftAloneAndNothingIsShown) {
  json task = json::parse(records::serialize_state_json(base_task()));
  task["ownerDeviceId"] = "a-device-that-is-not-this-one";
  store(task);
  const std::string before = support::read_text(folder_ / "state.json");
  EXPECT_EQ(call("korvane_submit_manual_tests", {{"task_id", "task-1"}, {"items", {{{"description", "x"}}}}}),
            error("This task is currently active in another desktop"));
  EXPECT_EQ(support::read_text(folder_ / "state.json"), before);
  EXPECT_TRUE(events().empty());
}

// Calls the function directly and needs no server. The prefix goes only when it is complete:
// "Phase" with a capital, white space, a number and a colon, together with the white space after
// it. With any of these missing the title comes back whole, so "Phase 12" stays, while "Phase 2:"
// leaves an empty title.
TEST(PhaseTitleWithoutHeading, OnlyAPhaseHeadingPrefixIsRemoved) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Phase 2: Wire the API", "Wire the API"},
      {"Phase 2:", ""},
      {"Phase\t 3:\t Polish", "Polish"},
      {"Phase 3 - Polish", "Phase 3 - Polish"},
      {"phase 3: Polish", "phase 3: Polish"},
      {"Phase 12", "Phase 12"},
      {"Phase3: Polish", "Phase3: Polish"},
      {"Phase : Polish", "Phase : Polish"},
      {"", ""},
  };
  for (const auto& [title, expected] : cases) EXPECT_EQ(phase_title_without_heading(title), expected) << title;
}

}  // namespace
}  // namespace korvane::mcp::testing
