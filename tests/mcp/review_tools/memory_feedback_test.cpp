// Stage agents rating the memory entries they were given, and the consolidator
// reporting a finished consolidation, as they call the tools.
#include <regex>
#include <thread>

#include "agent_server_fixture.h"
#include "base/codec/json_lines.h"
#include "records/task_state/state_json.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp::testing {
namespace {

// Works on the files of the memory folder: tests write entries.jsonl themselves, call the tools,
// then read the entries, the feedback log and the history in project.json back from disk.
class MemoryFeedbackTest : public AgentServerTest {
 protected:
  std::filesystem::path memory() const { return korvane() / "memory"; }
  // Replaces the whole file, with one compact JSON object on each line.
  void store_entries(const std::vector<json>& entries) {
    std::string text;
    for (const auto& entry : entries) text += entry.dump() + "\n";
    support::write_text(memory() / "entries.jsonl", text);
  }
  // Keyed by id for easy lookup, so of two lines with the same id the later one would win. Looking
  // up an absent id yields a null value, which then fails the comparison made with it.
  std::map<std::string, json> entries() {
    std::map<std::string, json> by_id;
    for (const auto& entry : codec::parse_json_lines(support::read_text(memory() / "entries.jsonl")))
      by_id[entry["id"]] = entry;
    return by_id;
  }
  std::vector<json> feedback_log() {
    const auto file = memory() / "feedback.log.jsonl";
    // No file counts as an empty log, so a test can ask for the log even when nothing was ever
    // recorded.
    if (!std::filesystem::exists(file)) return {};
    return codec::parse_json_lines(support::read_text(file));
  }
  // Writes a finished task, which the consolidation tool needs to find: without the folder it
  // answers with an error.
  std::filesystem::path make_task(const std::string& id) {
    const auto folder = korvane() / "tasks" / id;
    records::StateJson task;
    task.id = id;
    task.status = "completed";
    task.stage = "release";
    task.created_at = "2026-01-02T03:04:05Z";
    task.updated_at = "2026-01-02T03:04:05Z";
    support::write_text(folder / "state.json", records::serialize_state_json(task));
    return folder;
  }
  // A project.json without the key gives an empty list, but text that is not JSON makes the parse
  // throw.
  json history() {
    return json::parse(support::read_text(memory() / "project.json")).value("consolidation_history", json::array());
  }
};

// Of the seven items four are recorded. The skipped three are "01abc", because ids are matched by
// case, the item without an entry_id, and the one whose outcome is a number. All three are counted
// as unknown IDs in the answer.
TEST_F(MemoryFeedbackTest, FeedbackIsLoggedAndCountedIntoTheEntries) {
  connect_as("implementation", "task-1", "implementer");
  // The three entries stand for a counter to raise, an archived entry without counters, and a
  // counter already at 4294967295, the largest 32-bit unsigned value.
  store_entries({{{"id", "01ABC"}, {"text", "Use the atomic writer"}, {"helpfulCount", 1}},
                 {{"id", "01DEF"}, {"text", "Tests in tmp"}, {"archived", true}},
                 {{"id", "01MAX"}, {"text", "saturated"}, {"helpfulCount", 4294967295u}}});
  EXPECT_EQ(call("korvane_memory_feedback", {{"task_id", "task-1"},
                                             {"stage", "implementation"},
                                             {"items",
                                              {{{"entry_id", "  01ABC  "}, {"outcome", " helpful "}},
                                               {{"entry_id", "01DEF"}, {"outcome", "misleading"}},
                                               {{"entry_id", "01DEF"}, {"outcome", "noise"}},
                                               {{"entry_id", "01MAX"}, {"outcome", "helpful"}},
                                               {{"entry_id", "01abc"}, {"outcome", "helpful"}},
                                               {{"outcome", "helpful"}},
                                               {{"entry_id", "01ABC"}, {"outcome", 3}}}}}),
            ok("Recorded 4 feedback items (3 unknown IDs skipped)"));

  const auto log = feedback_log();
  ASSERT_EQ(log.size(), 4u);
  // The id and the outcome were sent with spaces around them and are logged without.
  EXPECT_EQ(log[0]["entryId"], "01ABC");
  EXPECT_EQ(log[0]["outcome"], "helpful");
  EXPECT_EQ(log[0]["taskId"], "task-1");
  EXPECT_EQ(log[0]["stage"], "implementation");
  EXPECT_TRUE(std::regex_match(log[0]["timestamp"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  // All lines of one call carry the same time.
  for (const auto& line : log) EXPECT_EQ(line["timestamp"], log[0]["timestamp"]);
  // Looks at the raw first line, since the order of the keys can only be seen in the text;
  // comparing parsed objects would not show it.
  const std::string text = support::read_text(memory() / "feedback.log.jsonl");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            R"({"entryId":"01ABC","taskId":"task-1","stage":"implementation","outcome":"helpful","timestamp":")" +
                log[0]["timestamp"].get<std::string>() + "\"}");

  auto counted = entries();
  // The counter goes from 1 to 2 and the entry's text stays. Counters that were absent start from
  // 0, an archived entry is counted like any other and remains archived, and the full counter
  // stays at its maximum instead of wrapping to 0.
  EXPECT_EQ(counted["01ABC"]["helpfulCount"], 2);
  EXPECT_EQ(counted["01ABC"]["text"], "Use the atomic writer");
  EXPECT_EQ(counted["01DEF"]["misleadingCount"], 1);
  EXPECT_EQ(counted["01DEF"]["noiseCount"], 1);
  EXPECT_EQ(counted["01DEF"]["archived"], true);
  EXPECT_EQ(counted["01MAX"]["helpfulCount"], 4294967295u);

  // A second call counts only its own line.
  ASSERT_EQ(
      call("korvane_memory_feedback",
           {{"task_id", "task-1"}, {"stage", "review"}, {"items", {{{"entry_id", "01ABC"}, {"outcome", "noise"}}}}}),
      ok("Recorded 1 feedback items (0 unknown IDs skipped)"));
  counted = entries();
  // Still 2 and not 3: the helpful line of the first call is not counted again.
  EXPECT_EQ(counted["01ABC"]["helpfulCount"], 2);
  EXPECT_EQ(counted["01ABC"]["noiseCount"], 1);
  EXPECT_EQ(counted["01DEF"]["noiseCount"], 1);
}

// Covers calls answered with an error and calls that are accepted but hold nothing to record; both
// must leave the log and the entries as they were.
TEST_F(MemoryFeedbackTest, RefusedFeedbackRecordsNothing) {
  connect_as("review", "task-1", "reviewer");
  store_entries({{{"id", "01ABC"}}});
  const std::string entries_before = support::read_text(memory() / "entries.jsonl");
  struct Case {
    json arguments;
    ToolAnswer answer;
  };
  // The stage is checked even when the list is empty, and "consolidation" is not among the stages
  // accepted. An unknown outcome word refuses the whole call, including a valid item before it;
  // words are matched by case, and a blank one is trimmed to nothing before it is quoted. A
  // missing id or a non-text outcome only skips the item. A list that is empty or no array at all
  // gets the shorter answer, with no count of skipped items.
  for (const auto& c : std::vector<Case>{
           {{{"stage", "review"}}, error("Missing required argument: task_id")},
           {{{"task_id", "task-1"}}, error("Missing required argument: stage")},
           {{{"task_id", "task-1"}, {"stage", "consolidation"}, {"items", json::array()}},
            error("Unknown stage: consolidation. Must be one of: scope, design, architecture, implementation, "
                  "review, release")},
           {{{"task_id", "task-1"},
             {"stage", "review"},
             {"items",
              {{{"entry_id", "01ABC"}, {"outcome", "helpful"}}, {{"entry_id", "01ABC"}, {"outcome", "Helpful"}}}}},
            error("Unknown outcome: Helpful. Must be one of: helpful, noise, misleading")},
           {{{"task_id", "task-1"}, {"stage", "review"}, {"items", {{{"entry_id", "01ABC"}, {"outcome", "  "}}}}},
            error("Unknown outcome: . Must be one of: helpful, noise, misleading")},
           {{{"task_id", "task-1"},
             {"stage", "review"},
             {"items",
              {{{"outcome", "helpful"}},
               {{"entry_id", "01ABC"}, {"outcome", 1}},
               {{"entry_id", "01ZZZ"}, {"outcome", "noise"}}}}},
            ok("Recorded 0 feedback items (3 unknown IDs skipped)")},
           {{{"task_id", "task-1"}, {"stage", "review"}, {"items", json::array()}}, ok("Recorded 0 feedback items")},
           {{{"task_id", "task-1"}, {"stage", "review"}, {"items", "none"}}, ok("Recorded 0 feedback items")},
       }) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call("korvane_memory_feedback", c.arguments), c.answer);
  }
  EXPECT_TRUE(feedback_log().empty());
  EXPECT_EQ(support::read_text(memory() / "entries.jsonl"), entries_before);

  // Nothing to record needs no open project.
  ASSERT_TRUE(state_->clear_repo_path());
  EXPECT_EQ(call("korvane_memory_feedback", {{"task_id", "task-1"}, {"stage", "review"}}),
            ok("Recorded 0 feedback items"));
  // The same call with one item does need the project, so now the missing path is reported.
  EXPECT_EQ(
      call("korvane_memory_feedback",
           {{"task_id", "task-1"}, {"stage", "review"}, {"items", {{{"entry_id", "01ABC"}, {"outcome", "noise"}}}}}),
      error("No repository path set. Open a repository first."));
}

// Follows one consolidation into the three places it shows up, the task's state, the history in
// project.json and the event, and then checks how odd numbers and a missing task are handled.
TEST_F(MemoryFeedbackTest, ConsolidationStampsTheTaskAndAppendsAHistoryRow) {
  connect_as("consolidation", "task-1", "memory-consolidator");
  const auto folder = make_task("task-1");
  const auto before = task_store::read_state_json(folder);
  ASSERT_TRUE(before);

  // Counts are read leniently: the text "4" is taken as 4 and the fraction 4.5 becomes 0. The
  // answer repeats -2 as it was given.
  EXPECT_EQ(
      call("korvane_consolidation_complete",
           {{"task_id", "task-1"}, {"memories_created", "4"}, {"memories_updated", 4.5}, {"memories_archived", -2}}),
      ok("Consolidation complete for task-1: 4 created, 0 updated, -2 archived."));
  auto after = task_store::read_state_json(folder);
  ASSERT_TRUE(after && after->consolidated_at);
  // This stamp ends in +00:00 and may have no fraction or one of 3, 6 or 9 digits, unlike the
  // feedback log's, which has three digits and a Z.
  EXPECT_TRUE(std::regex_match(*after->consolidated_at,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << *after->consolidated_at;
  // Clearing the stamp must give back the earlier state exactly, which proves that no other field
  // moved, updated_at included.
  records::StateJson unchanged = *after;
  unchanged.consolidated_at.reset();
  EXPECT_EQ(unchanged, *before);

  // The row has the same time as the task's stamp. The archived count of -2 is stored as 0 here,
  // while the event below still carries -2.
  EXPECT_EQ(history(), json::parse(R"([{"taskId":"task-1","timestamp":")" + *after->consolidated_at +
                                   R"(","entriesCreated":4,"entriesUpdated":0,"entriesArchived":0}])"));
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].event, "memory:consolidated");
  EXPECT_EQ(json::parse(events()[0].payload_json),
            (json{{"taskId", "task-1"}, {"memoriesCreated", 4}, {"memoriesUpdated", 0}, {"memoriesArchived", -2}}));

  // A word that is no number counts as 0. The large value is shown in full in the answer but held
  // to 4294967295 in the history row. The task was consolidated before, and a second time simply
  // adds another row.
  EXPECT_EQ(call("korvane_consolidation_complete",
                 {{"task_id", "task-1"}, {"memories_created", "four"}, {"memories_updated", 99999999999}}),
            ok("Consolidation complete for task-1: 0 created, 99999999999 updated, 0 archived."));
  EXPECT_EQ(history()[1]["entriesUpdated"], 4294967295u);

  // Connects anew because an agent is bound to one task. No folder was made for task-2, so the
  // call passes the access check and fails on the task itself.
  connect_as("consolidation", "task-2", "memory-consolidator");
  EXPECT_EQ(call("korvane_consolidation_complete", {{"task_id", "task-2"}}), error("Task directory not found: task-2"));
  // The two events belong to the two successful calls; the failed one sends none.
  EXPECT_EQ(events().size(), 2u);
}

// With a plain file in place of the memory folder, project.json cannot be written inside it. The
// call must still succeed and announce itself, so the history is the part that may be lost.
TEST_F(MemoryFeedbackTest, AnUnsavableHistoryDoesNotFailTheConsolidation) {
  connect_as("consolidation", "task-1", "memory-consolidator");
  make_task("task-1");
  support::write_text(memory(), "a file where the memory folder belongs\n");
  EXPECT_EQ(call("korvane_consolidation_complete", {{"task_id", "task-1"}, {"memories_created", 1}}),
            ok("Consolidation complete for task-1: 1 created, 0 updated, 0 archived."));
  EXPECT_EQ(event_names(), std::vector<std::string>{"memory:consolidated"});
}

// Runs both tools against the same memory folder at the same time, each from a connection of its
// own, and then checks exact totals: a lost update would make them too small and a repeated count
// too large.
TEST_F(MemoryFeedbackTest, FeedbackAndConsolidationsAtOnceLoseNoRowAndCountNothingTwice) {
  make_task("task-1");
  store_entries({{{"id", "01ABC"}}});
  constexpr int kRounds = 20;
  std::thread consolidator([&] {
    // Takes a token and a stream of its own instead of using call(), which goes through the
    // fixture's connection and is busy on the main thread.
    auto token = server_->agent_tokens()->issue({"task-1", "consolidation", "memory-consolidator"});
    const std::string bearer = "Bearer " + *token;
    SseClient client(server_->port(), "role=agent&stage=consolidation", bearer);
    for (int i = 0; i < kRounds; ++i) {
      const json request = {{"jsonrpc", "2.0"},
                            {"id", i},
                            {"method", "tools/call"},
                            {"params",
                             {{"name", "korvane_consolidation_complete"},
                              {"arguments", {{"task_id", "task-1"}, {"memories_created", i}}}}}};
      // Status 202 says only that the message was accepted; the answer arrives on the stream.
      // Waiting for it below keeps the rounds in order. A failed ASSERT here leaves only this
      // lambda, not the test.
      ASSERT_EQ(post_message(server_->port(), client.session_id(), request.dump(), bearer).status, 202);
      ASSERT_TRUE(client.next_message());
    }
  });
  connect_as("implementation", "task-1", "implementer");
  for (int i = 0; i < kRounds; ++i)
    ASSERT_EQ(call("korvane_memory_feedback", {{"task_id", "task-1"},
                                               {"stage", "implementation"},
                                               {"items", {{{"entry_id", "01ABC"}, {"outcome", "helpful"}}}}}),
              ok("Recorded 1 feedback items (0 unknown IDs skipped)"));
  // Both sides must be finished before the files are read.
  consolidator.join();
  // A last feedback call sweeps whatever a lost position would count again.
  ASSERT_FALSE(call("korvane_memory_feedback", {{"task_id", "task-1"},
                                                {"stage", "implementation"},
                                                {"items", {{{"entry_id", "01ABC"}, {"outcome", "noise"}}}}})
                   .is_error);
  // Exactly 20, one for each feedback round. The last call rated the entry as noise so that it
  // would not add to this counter.
  EXPECT_EQ(entries()["01ABC"]["helpfulCount"], kRounds);
  const json rows = history();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRounds));
  // Row i holding i shows that no row was lost, doubled or put out of order.
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(rows[i]["entriesCreated"], i);
}

}  // namespace
}  // namespace korvane::mcp::testing
