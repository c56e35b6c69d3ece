// Discussions listed and resolved by a stage agent, and open questions raised
// by the scope agent during its intent check, on a real actions.json.
#include <map>

#include "mcp/review_handoff/task_agent_fixture.h"
#include "records/actions/actions_json.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"

namespace korvane::mcp::testing {
namespace {

// Drives the discussion and question tools against a task whose actions.json is on disk, then
// compares the answer with the file. The discussion tests start from six notes written by SetUp,
// while the question tests start without the file, so its absence proves that a refusal wrote
// nothing. Stage start events in the task's history decide whether questions are taken. This
// helper makes one note whose body and both timestamps come from the same creation time, so a
// later updatedAt shows that a tool changed it.
records::Discussion note(std::string id, std::string section, std::string status, std::string created,
                         std::optional<std::string> parent = std::nullopt) {
  return {std::move(id),     "task-1",  "task.md", std::move(section),
          std::move(parent), "builder", "Builder", "body of " + created,
          std::move(status), created,   created};
}

class DiscussionToolsTest : public TaskAgentTest {
 protected:
  void SetUp() override {
    TaskAgentTest::SetUp();
    // The task is stored before the agent of its stage connects.
    store(task_on("task-1", "design"));
    records::ActionsJson actions;
    // Listed out of creation order, with d-late first, so a sorted answer cannot come from the
    // order in the file. Three notes are replies to d-early, and one of those is already resolved.
    actions.discussions = {
        note("d-late", "design", "open", "2026-01-03T00:00:00Z"),
        note("d-early", "design", "open", "2026-01-01T00:00:00Z"),
        note("d-done", "architecture", "resolved", "2026-01-02T00:00:00Z"),
        note("r-open-1", "design", "open", "2026-01-04T00:00:00Z", "d-early"),
        note("r-open-2", "design", "open", "2026-01-05T00:00:00Z", "d-early"),
        note("r-resolved", "design", "resolved", "2026-01-06T00:00:00Z", "d-early"),
    };
    support::write_text(actions_file(), records::serialize_actions_json(actions));
    connect_as("design", "task-1", "designer");
  }
  std::filesystem::path actions_file() const { return folder("task-1") / "actions.json"; }
  records::ActionsJson actions() {
    auto read = stage_pipeline::read_actions_json(folder("task-1"));
    EXPECT_TRUE(read) << read.error();
    // If the file cannot be read, the failure is recorded and an empty list lets the test go on
    // without reading a missing value.
    return read.value_or(records::ActionsJson{});
  }
  // Keeps the order of the answer, since that order is part of what is compared.
  static std::vector<std::string> ids(const std::string& answer) {
    std::vector<std::string> found;
    for (const json& item : json::parse(answer)) found.push_back(item["id"]);
    return found;
  }
};

TEST_F(DiscussionToolsTest, ListingFiltersExactlyAndOrdersByCreation) {
  struct Case {
    json arguments;
    std::vector<std::string> ids;
  };
  // Replies are listed flat among the top-level notes. With status open, d-done and r-resolved
  // drop out and four of the six remain; 'Open' with a capital matches none.
  const std::vector<Case> cases{
      {{{"task_id", "task-1"}}, {"d-early", "d-done", "d-late", "r-open-1", "r-open-2", "r-resolved"}},
      {{{"task_id", "task-1"}, {"status", "open"}}, {"d-early", "d-late", "r-open-1", "r-open-2"}},
      {{{"task_id", "task-1"}, {"section_id", "architecture"}}, {"d-done"}},
      // A filter that is not text is no filter; the empty text is one.
      {{{"task_id", "task-1"}, {"section_id", 7}, {"status", "resolved"}}, {"d-done", "r-resolved"}},
      {{{"task_id", "task-1"}, {"section_id", ""}}, {}},
      {{{"task_id", "task-1"}, {"status", "Open"}}, {}},
  };
  for (const Case& c : cases) {
    const ToolAnswer answer = call("korvane_list_discussions", c.arguments);
    // The text is parsed on the next line, so an error answer has to stop the test first.
    ASSERT_FALSE(answer.is_error) << answer.text;
    EXPECT_EQ(ids(answer.text), c.ids) << c.arguments.dump();
  }
  // The records come back whole, indented by two spaces.
  const ToolAnswer one = call("korvane_list_discussions", {{"task_id", "task-1"}, {"section_id", "architecture"}});
  // A note without a parent has parentId written as null, not left out.
  EXPECT_EQ(one.text,
            "[\n  {\n    \"id\": \"d-done\",\n    \"taskId\": \"task-1\",\n    \"artifactPath\": \"task.md\","
            "\n    \"sectionId\": \"architecture\",\n    \"parentId\": null,\n    \"authorId\": \"builder\","
            "\n    \"authorName\": \"Builder\",\n    \"body\": \"body of 2026-01-02T00:00:00Z\","
            "\n    \"status\": \"resolved\",\n    \"createdAt\": \"2026-01-02T00:00:00Z\","
            "\n    \"updatedAt\": \"2026-01-02T00:00:00Z\"\n  }\n]");
}

TEST_F(DiscussionToolsTest, ResolvingATopLevelNoteResolvesItsOpenRepliesAtOnce) {
  const ToolAnswer answer = call("korvane_resolve_discussion", {{"task_id", "task-1"}, {"discussion_id", "d-early"}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  const json resolved = json::parse(answer.text);
  EXPECT_EQ(resolved["id"], "d-early");
  EXPECT_EQ(resolved["status"], "resolved");
  // The time in the answer is the yardstick for the stored notes below.
  const std::string when = resolved["updatedAt"];
  // The note was created with equal times, so a different value shows that resolving set a new
  // one.
  EXPECT_NE(when, "2026-01-01T00:00:00Z");

  std::map<std::string, records::Discussion> by_id;
  // Looked up by id, so the check does not depend on the order in which the notes are written
  // back.
  for (const auto& d : actions().discussions) by_id[d.id] = d;
  for (const char* id : {"d-early", "r-open-1", "r-open-2"}) {
    EXPECT_EQ(by_id[id].status, "resolved") << id;
    // The note and its two open replies share one time, which a separate clock reading for each
    // would not guarantee.
    EXPECT_EQ(by_id[id].updated_at, when) << id;
  }
  // A reply that was already resolved keeps its own time, so the moment it was settled is not
  // lost.
  EXPECT_EQ(by_id["r-resolved"].updated_at, "2026-01-06T00:00:00Z");
  // A top-level note of the same section is not touched; the link is the parent id, not the
  // section.
  EXPECT_EQ(by_id["d-late"].status, "open");
}

TEST_F(DiscussionToolsTest, ResolvingAResolvedNoteOrAnUnknownIdLeavesTheFileAlone) {
  const std::string before = support::read_text(actions_file());
  // Resolving a second time is no error: the note comes back with its old updatedAt.
  const ToolAnswer again = call("korvane_resolve_discussion", {{"task_id", "task-1"}, {"discussion_id", "d-done"}});
  ASSERT_FALSE(again.is_error) << again.text;
  EXPECT_EQ(json::parse(again.text)["updatedAt"], "2026-01-02T00:00:00Z");
  EXPECT_EQ(call("korvane_resolve_discussion", {{"task_id", "task-1"}, {"discussion_id", "d-none"}}),
            error("Discussion not found: d-none"));
  EXPECT_EQ(call("korvane_resolve_discussion", {{"task_id", "task-1"}}),
            error("Missing required argument: discussion_id"));
  // Compared once after all three calls, as raw text, so a rewrite with other times or another
  // layout would show.
  EXPECT_EQ(support::read_text(actions_file()), before);
}

// Starts with a task on scope and no actions.json; the tool creates that file when it first stores
// questions.
class ScopeQuestionsTest : public TaskAgentTest {
 protected:
  void SetUp() override {
    TaskAgentTest::SetUp();
    store(task_on("task-1", "scope"));
    connect_as("scope", "task-1", "product-manager");
  }
  // Reads the stored task, appends one event and stores it again, so repeated calls build up a
  // history in which the latest start stands last. Without a mode the key is absent, not null.
  void started_scope_agent(std::optional<std::string> mode) {
    records::StateJson task = stored("task-1");
    json event{{"type", "stage_agent_started"}, {"stage", "scope"}, {"timestamp", "2026-01-02T03:04:06Z"}};
    if (mode) event["mode"] = *mode;
    task.events.push_back(event);
    store(task);
  }
  std::filesystem::path actions_file() const { return folder("task-1") / "actions.json"; }
};

TEST_F(ScopeQuestionsTest, QuestionsAreStoredTrimmedOnceAndTheWholeListAnswered) {
  // Six entries, of which two survive. The bare string, the numeric question and the blank one are
  // dropped without an error, and the second 'Which DB?' equals the first once that is trimmed.
  const json submission{{"task_id", "task-1"},
                        {"questions",
                         {{{"question", "  Which DB?  "}, {"suggested_answer", " Postgres "}},
                          "a bare string",
                          {{"question", 3}},
                          {{"question", "   "}},
                          {{"question", "Which DB?"}},
                          {{"question", "Who signs in?"}, {"suggested_answer", "  "}}}}};
  const ToolAnswer first = call("korvane_submit_scope_questions", submission);
  ASSERT_FALSE(first.is_error) << first.text;
  const json list = json::parse(first.text);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["question"], "Which DB?");
  // The suggestion is trimmed too, and one that is only blanks is stored as null, as the second
  // question shows.
  EXPECT_EQ(list[0]["suggestedAnswer"], "Postgres");
  EXPECT_EQ(list[0]["status"], "open");
  EXPECT_EQ(list[0]["answer"], nullptr);
  EXPECT_EQ(list[0]["taskId"], "task-1");
  EXPECT_EQ(list[0]["createdAt"], list[0]["updatedAt"]);
  // The id is generated, so only its length can be fixed here.
  EXPECT_EQ(list[0]["id"].get<std::string>().size(), 26u);
  EXPECT_EQ(list[1]["question"], "Who signs in?");
  EXPECT_EQ(list[1]["suggestedAnswer"], nullptr);

  // The same submission again adds nothing but still rewrites the file (here from a compact form)
  // and tells the front end.
  const std::string pretty = support::read_text(actions_file());
  support::write_text(actions_file(), json::parse(pretty).dump());
  const ToolAnswer second = call("korvane_submit_scope_questions", submission);
  // Equal answers mean equal ids and times as well, so the stored questions are kept and not
  // replaced by new copies.
  EXPECT_EQ(second, first);
  EXPECT_EQ(support::read_text(actions_file()), pretty);
  // An empty array is a valid submission and a way to read the current list.
  const ToolAnswer third =
      call("korvane_submit_scope_questions", {{"task_id", "task-1"}, {"questions", json::array()}});
  EXPECT_EQ(third, first);
  // Three accepted calls give three events, although the last two added no question.
  EXPECT_EQ(emitted("mcp:scope-questions-updated"), std::vector<json>(3, json{{"taskId", "task-1"}}));
}

TEST_F(ScopeQuestionsTest, QuestionsAreTakenOnlyDuringTheIntentCheck) {
  const json submission{{"task_id", "task-1"}, {"questions", {{{"question", "Q?"}}}}};
  // SetUp adds no start event, and the test above shows questions being taken in that state. This
  // event closes the window.
  started_scope_agent("approve_initial");
  EXPECT_EQ(call("korvane_submit_scope_questions", submission),
            error("Open questions can only be submitted during the initial intent-check pass. The full scope is "
                  "being written and the Open Questions card is locked, so a new question could not be answered. "
                  "Raise remaining uncertainties in the scope prose instead."));
  // The refusal comes before any write, so the file is not even created.
  EXPECT_FALSE(std::filesystem::exists(actions_file()));
  EXPECT_TRUE(emitted("mcp:scope-questions-updated").empty());

  // A later start in "start" mode opens the window again, as does a start without a mode.
  started_scope_agent("start");
  // The earlier approve_initial event is still in the history, so it is the latest start that
  // decides.
  EXPECT_FALSE(call("korvane_submit_scope_questions", submission).is_error);
  started_scope_agent(std::nullopt);
  // Q? is stored already, and sending it again succeeds.
  EXPECT_FALSE(call("korvane_submit_scope_questions", submission).is_error);
}

TEST_F(ScopeQuestionsTest, QuestionsThatAreNotAnArrayAreRefused) {
  // With one level of braces fewer than in the submissions above, questions is a single object
  // here and not an array holding one.
  EXPECT_EQ(call("korvane_submit_scope_questions", {{"task_id", "task-1"}, {"questions", {{"question", "Q?"}}}}),
            error("questions must be an array"));
  // A missing list gets the same message as one of the wrong type, not the usual one about a
  // missing argument.
  EXPECT_EQ(call("korvane_submit_scope_questions", {{"task_id", "task-1"}}), error("questions must be an array"));
  EXPECT_FALSE(std::filesystem::exists(actions_file()));
}

}  // namespace
}  // namespace korvane::mcp::testing
