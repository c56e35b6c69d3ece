// korvane_get_epic_context over real backlog item files: membership by the
// folded epic, the fifty-item cap, promoted items with their task's state, and
// the record's key order with empty members left out.
#include "pipeline/backlog/backlog_store.h"
#include "context_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Stores backlog items as files, asks for one epic and checks which items come back, in what order
// and with which members. SetUp opens a backlog-groomer session, so the tests only need item to
// make a record, store to write it and a call to read it. The answer is rebuilt from the stored
// items and, for a promoted item, from the state of its task, so items and tasks must be in place
// before the call.
class EpicContext : public ContextToolsTest {
 protected:
  void SetUp() override {
    ContextToolsTest::SetUp();
    connect_as("backlog-groomer");
  }

  // Module, labels, dependencies and promoted task are left unset; a test that wants them in the
  // answer sets them before storing.
  backlog::BacklogItem item(const std::string& id, std::optional<std::string> epic, std::string created_at) {
    backlog::BacklogItem made;
    made.id = id;
    made.raw_text = "Body of " + id;
    made.title = "Title of " + id;
    made.type = "feature";
    made.epic = std::move(epic);
    made.grooming_status = "completed";
    made.created_at = std::move(created_at);
    return made;
  }
  void store(const backlog::BacklogItem& made) {
    std::filesystem::create_directories(korvane() / "backlog");
    // An ASSERT in a helper leaves only the helper, so the calling test goes on after a failed
    // write.
    ASSERT_TRUE(backlog::store_backlog_item(korvane() / "backlog", made));
  }
  json epic_context(const std::string& epic) {
    const ToolAnswer answer = call("korvane_get_epic_context", {{"epic", epic}});
    EXPECT_FALSE(answer.is_error) << answer.text;
    // After a failure a null value is returned, because parsing an error text as JSON would throw
    // and hide the message.
    return answer.is_error ? json() : json::parse(answer.text);
  }
};

TEST_F(EpicContext, MatchesTheTrimmedEpicInAnyCaseAndWritesTheRecordsInOrder) {
  // The dates run backwards from this item to the unsafe one, 3, 2 and 1 January, and the answer
  // has them in that order, newest first. The billing item and the one without an epic are newer
  // still and must not appear.
  auto promoted = item("bli-login-1", "auth", "2026-01-03T00:00:00Z");
  promoted.module = "web";
  promoted.labels = {"ui"};
  promoted.depends_on = {"bli-session-2"};
  promoted.promoted_task_id = "task-login";
  store(promoted);
  store(item("bli-session-2", "AUTH ", "2026-01-02T00:00:00Z"));
  auto unsafe = item("bli-unsafe-3", "Auth", "2026-01-01T00:00:00Z");
  unsafe.promoted_task_id = "../task-login";
  store(unsafe);
  store(item("bli-billing-4", "billing", "2026-01-04T00:00:00Z"));
  store(item("bli-none-5", std::nullopt, "2026-01-05T00:00:00Z"));
  make_task("task-login", "implementation");

  const ToolAnswer answer = call("korvane_get_epic_context", {{"epic", " Auth "}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  // The epic is echoed trimmed but in the caller's own case: ' Auth ' becomes 'Auth', not 'auth'.
  EXPECT_TRUE(answer.text.starts_with("{\n  \"epic\": \"Auth\",\n  \"items\": [\n    {\n")) << answer.text;
  const json context = json::parse(answer.text);
  ASSERT_EQ(context["items"].size(), 3u);
  std::vector<std::string> first_keys;
  // The plain json type sorts its keys, so the order in the text can only be seen through
  // ordered_json.
  const auto ordered = nlohmann::ordered_json::parse(answer.text);
  for (const auto& [key, value] : ordered["items"][0].items()) first_keys.push_back(key);
  EXPECT_EQ(first_keys,
            (std::vector<std::string>{"id", "title", "type", "epic", "module", "labels", "dependsOn", "groomingStatus",
                                      "description", "promotedTaskId", "taskStage", "taskStatus"}));
  // Stage and status come from the state.json that make_task wrote, not from the backlog item.
  EXPECT_EQ(context["items"][0]["taskStage"], "implementation");
  EXPECT_EQ(context["items"][0]["taskStatus"], "active");
  EXPECT_EQ(context["items"][0]["description"], "Body of bli-login-1");
  // Compared as a whole, so unset members must be absent and not null or empty. The item's own
  // epic keeps its capitals and trailing space; folding serves the match alone.
  EXPECT_EQ(context["items"][1], json({{"id", "bli-session-2"},
                                       {"title", "Title of bli-session-2"},
                                       {"type", "feature"},
                                       {"epic", "AUTH "},
                                       {"groomingStatus", "completed"},
                                       {"description", "Body of bli-session-2"}}));
  // An id that is no task id never becomes a path.
  EXPECT_EQ(context["items"][2]["promotedTaskId"], "../task-login");
  EXPECT_FALSE(context["items"][2].contains("taskStage"));
}

TEST_F(EpicContext, GivesAtMostFiftyItemsAndAnEmptyListForAnUnknownEpic) {
  // The numbers 10 to 69 make sixty items, ten above the cap.
  for (int i = 10; i < 70; ++i)
    store(item("bli-many-" + std::to_string(i), "growth", "2026-02-01T00:" + std::to_string(i) + ":00Z"));
  EXPECT_EQ(epic_context("growth")["items"].size(), 50u);
  EXPECT_EQ(epic_context("nothing"), json({{"epic", "nothing"}, {"items", json::array()}}));
  // Done last, because after it no call in this test could reach the backlog.
  ASSERT_TRUE(state_->clear_repo_path());
  EXPECT_EQ(call("korvane_get_epic_context", {{"epic", "growth"}}),
            error("No repository path set. Open a repository first."));
}

}  // namespace
}  // namespace korvane::mcp::testing
