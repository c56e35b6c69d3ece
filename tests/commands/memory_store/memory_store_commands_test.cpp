// The store commands on a real project folder: their replies in the record's
// exact form, the files they change, the analytics events they send, and the
// health report.
#include "commands/memory/store/memory_store_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_writes.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/recording_telemetry.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Commands go through the dispatcher, while the insert helper and the direct archive calls go
// straight to the store. Such store calls send no "memory.used" event, so tests can seed entries
// and still compare the exact list of events afterwards.
class MemoryStoreCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder goes into the state's telemetry slot before a test body runs, so the first
    // command's event is already captured.
    ASSERT_TRUE(state_->set_repo_path(root_.path()));
    *state_->telemetry.lock() = telemetry_;
  }
  const fs::path& root() const { return root_.path(); }
  // Returns refusals as well as successes, so callers check ok themselves. An unknown command name
  // is reported here as not handled, and omitted arguments are sent as an empty object rather than
  // null.
  support::CommandAnswer call(const std::string& name, const json& args = json::object()) {
    auto answer = support::call_command(dispatch_memory_store_command, shell_, name, args.dump());
    EXPECT_TRUE(answer.handled) << name;
    return answer;
  }
  // A failed insert marks the test as failed but does not stop it: the caller gets an empty id and
  // goes on.
  std::string insert(const std::string& category, const std::string& summary, float importance) {
    auto stored = memory::memory_store_insert(nullptr, memory::memory_entries_cache(*state_), root(), category,
                                              {summary, "body", importance}, "t-1");
    EXPECT_TRUE(stored) << stored.error();
    return stored ? stored->entry_id : std::string();
  }
  std::vector<json> used() const { return telemetry_->of("memory.used"); }

  support::TempFolder root_;
  support::TempFolder home_;
  // The order of these fields matters, because default initializers run in declaration order:
  // shell_ is built from state_, and telemetry_ needs the path of home_.
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
  std::shared_ptr<support::RecordingTelemetry> telemetry_ = std::make_shared<support::RecordingTelemetry>(home_.path());
};

TEST_F(MemoryStoreCommands, ChangesAnswerTheEntryAndSendTheirEvent) {
  const std::string id = insert("decision", "Use pnpm", 0.5f);

  // Importance is capped at 1: the 2 sent here is stored as 1.0. The summary is not among the
  // arguments and must stay "Use pnpm".
  auto updated = call("update_memory_entry", {{"id", id}, {"importance", 2}});
  ASSERT_TRUE(updated.ok) << updated.json;
  // The entry is read back through the store, so the reply is compared byte for byte with the
  // serialized record. A size of 1 shows that the update changed the entry in place instead of
  // adding one.
  const auto entry = *memory::load_memory_entry_records(memory::memory_entries_cache(*state_), root());
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(updated.json, records::serialize_memory_entry(entry[0]));
  EXPECT_EQ(entry[0].importance, 1.0f);
  EXPECT_EQ(entry[0].summary, "Use pnpm");

  // The error is itself a JSON string, hence the escaped quotes. This refused call must leave no
  // trace in the events counted below.
  auto missing = call("update_memory_entry", {{"id", "nope"}, {"summary", "x"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, "\"Memory entry not found: nope\"");

  // No sourceTaskId and no category are passed: the new entry gets "ui-supersede" as its source
  // and takes "decision" over from the old one.
  auto superseded = call("supersede_memory_entry",
                         {{"oldId", id}, {"summary", "Use pnpm 9"}, {"content", "Pinned."}, {"importance", 0.75}});
  ASSERT_TRUE(superseded.ok) << superseded.json;
  const json fresh = superseded.value();
  EXPECT_EQ(fresh["sourceTaskId"], "ui-supersede");
  EXPECT_EQ(fresh["supersedes"], id);
  EXPECT_EQ(fresh["category"], "decision");

  // The id is the entry superseded just before; archiving it must still succeed.
  auto archived = call("archive_memory_entry", {{"id", id}});
  ASSERT_TRUE(archived.ok) << archived.json;
  EXPECT_EQ(archived.value()["archived"], true);

  // Three events for four calls, as the refused update sends none. Whole objects are compared, so
  // a task_id in the supersede event would fail: the default source is stored in the entry but not
  // reported. That event names the new entry, not the one it replaces.
  const auto events = used();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (json{{"action", "edit"}, {"entry_id", id}}));
  EXPECT_EQ(events[1], (json{{"action", "supersede"}, {"entry_id", fresh["id"]}}));
  EXPECT_EQ(events[2], (json{{"action", "archive"}, {"entry_id", id}}));

  // With a sourceTaskId given by the caller, the event does carry a task_id.
  auto with_source =
      call("supersede_memory_entry",
           {{"oldId", fresh["id"]}, {"summary", "s"}, {"content", "c"}, {"importance", 0.5}, {"sourceTaskId", "t-9"}});
  ASSERT_TRUE(with_source.ok) << with_source.json;
  EXPECT_EQ(used().back(),
            (json{{"action", "supersede"}, {"entry_id", with_source.value()["id"]}, {"task_id", "t-9"}}));

  // The changes were announced to the front end from the main thread.
  shell_->run_pending();
  // One emit for each successful change: edit, supersede, archive, supersede. Neither the refused
  // update nor the direct insert adds one.
  EXPECT_EQ(shell_->emits().size(), 4u);
  // The search text starts at the closing bracket, so whatever stands before it on the line is
  // left open.
  EXPECT_NE(support::read_text(root() / ".korvane/memory/decisions.md").find("] **s** -- c. [source: t-9"),
            std::string::npos);
}

TEST_F(MemoryStoreCommands, ArgumentsAreCheckedBeforeAnythingRuns) {
  auto no_id = call("archive_memory_entry");
  EXPECT_FALSE(no_id.ok);
  EXPECT_NE(no_id.json.find("missing required key id"), std::string::npos) << no_id.json;
  // An importance of the wrong type is refused. Only the refusal is checked, not its wording.
  auto text_importance =
      call("supersede_memory_entry", {{"oldId", "a"}, {"summary", "s"}, {"content", "c"}, {"importance", "high"}});
  EXPECT_FALSE(text_importance.ok);
  // Neither refused call created the project folder, so the arguments were rejected before the
  // store wrote anything.
  EXPECT_FALSE(fs::exists(root() / ".korvane"));
  // SetUp opened a repository, so it has to be closed again to reach this error.
  ASSERT_TRUE(state_->clear_repo_path());
  auto closed = call("get_memory_health");
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.json, "\"No repository path set. Open a repository first.\"");
}

TEST_F(MemoryStoreCommands, ListingIsSortedLeavesOutArchivedAndBrowsesAtMostOncePerMinute) {
  // The less important entry goes in first, so an answer in insertion order would fail below. The
  // archived one has the highest importance, 1.0, and must still be left out.
  const std::string low = insert("pattern", "low", 0.2f);
  const std::string high = insert("anti-pattern", "high", 0.9f);
  ASSERT_TRUE(memory::memory_store_archive(nullptr, memory::memory_entries_cache(*state_), root(),
                                           insert("workflow", "gone", 1.0f)));

  auto listed = call("list_memory_entries", {{"includeArchived", false}});
  ASSERT_TRUE(listed.ok) << listed.json;
  const json list = listed.value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], high);
  EXPECT_EQ(list[1]["id"], low);
  // Checked on the raw text, because parsing loses the order of keys: file and categoryLabel come
  // last in each item. The item at the end is the "pattern" entry.
  EXPECT_TRUE(listed.json.ends_with(R"(,"file":"project-facts.md","categoryLabel":"Patterns"}])")) << listed.json;
  // Two active entries plus the archived one make 3. Without the argument the answer is the same
  // as for false: 2.
  EXPECT_EQ(call("list_memory_entries", {{"includeArchived", true}}).value().size(), 3u);
  EXPECT_EQ(call("list_memory_entries").value().size(), 2u);
  // Three listings in quick succession leave a single browse event.
  EXPECT_EQ(used(), (std::vector<json>{{{"action", "browse"}}}));
}

// The empty project is compared as raw text, which fixes the order of categories and of keys. With
// no consolidation recorded, lastConsolidation is left out rather than sent as null.
TEST_F(MemoryStoreCommands, HealthCountsEveryCategoryInItsOwnOrder) {
  auto empty = call("get_memory_health");
  ASSERT_TRUE(empty.ok) << empty.json;
  EXPECT_EQ(
      empty.json,
      R"({"categories":[)"
      R"({"category":"tech-stack","categoryLabel":"Tech Stack","file":"project-facts.md","countActive":0,"countArchived":0,"softTarget":20},)"
      R"({"category":"convention","categoryLabel":"Conventions","file":"project-facts.md","countActive":0,"countArchived":0,"softTarget":40},)"
      R"({"category":"pattern","categoryLabel":"Patterns","file":"project-facts.md","countActive":0,"countArchived":0,"softTarget":60},)"
      R"({"category":"preference","categoryLabel":"Preferences","file":"builder-preferences.md","countActive":0,"countArchived":0,"softTarget":30},)"
      R"({"category":"correction","categoryLabel":"Corrections","file":"builder-preferences.md","countActive":0,"countArchived":0,"softTarget":20},)"
      R"({"category":"workflow","categoryLabel":"Workflows","file":"workflows.md","countActive":0,"countArchived":0,"softTarget":20},)"
      R"({"category":"decision","categoryLabel":"Decisions","file":"decisions.md","countActive":0,"countArchived":0,"softTarget":40},)"
      R"({"category":"mistake","categoryLabel":"Mistakes","file":"mistakes.md","countActive":0,"countArchived":0,"softTarget":30},)"
      R"({"category":"anti-pattern","categoryLabel":"Anti-Patterns","file":"mistakes.md","countActive":0,"countArchived":0,"softTarget":20}],)"
      R"("tasksSinceConsolidation":0,"totalActive":0,"totalArchived":0,"setAsideLines":[]})");

  insert("decision", "a", 0.5f);
  ASSERT_TRUE(memory::memory_store_archive(nullptr, memory::memory_entries_cache(*state_), root(),
                                           insert("decision", "b", 0.5f)));
  support::write_text(root() / ".korvane/memory/entries.jsonl",
                      support::read_text(root() / ".korvane/memory/entries.jsonl") +
                          R"({"id":"x","category":"other","summary":"s","content":"c","importance":0.5,)"
                          R"("sourceTaskId":"t","createdAt":"c","updatedAt":"u"})"
                          "\n{\"id\":\"torn\n");
  support::write_text(root() / ".korvane/memory/entries.jsonl.unparsed", "{\"a\":1,}\n");
  // Only the first history item has all five keys: "t-2" lacks entriesArchived and the last is a
  // bare string. The report must therefore name "t-1", although it is not the latest item.
  ASSERT_TRUE(memory::update_project_memory_meta(root(), [](memory::ProjectMemoryMeta& meta) {
    meta.tasks_since_consolidation = 3;
    meta.history = {json{{"taskId", "t-1"},
                         {"timestamp", "2026-01-01T00:00:00+00:00"},
                         {"entriesCreated", 1},
                         {"entriesUpdated", 2},
                         {"entriesArchived", 3}},
                    json{{"taskId", "t-2"}, {"timestamp", "x"}, {"entriesCreated", 1}, {"entriesUpdated", 2}},
                    "plain text"};
  }));
  const json health = call("get_memory_health").value();
  // Index 6 is "decision" in the order fixed above, with "a" active and "b" archived.
  EXPECT_EQ(health["categories"][6]["countActive"], 1);
  EXPECT_EQ(health["categories"][6]["countArchived"], 1);
  // The total is "a" plus the appended "x", which has no archived key and counts as active.
  EXPECT_EQ(health["totalActive"], 2);
  EXPECT_EQ(health["totalArchived"], 1);
  EXPECT_EQ(health["tasksSinceConsolidation"], 3);
  // Lines no entry was read from are named with their file and line, wherever they stand.
  EXPECT_EQ(health["setAsideLines"],
            json::parse(R"([{"file":"memory/entries.jsonl","line":4,"text":"{\"id\":\"torn"},)"
                        R"({"file":"memory/entries.jsonl.unparsed","line":1,"text":"{\"a\":1,}"}])"));
  EXPECT_EQ(health["lastConsolidation"]["taskId"], "t-1");
  // Searched in the raw reply, since a parsed nlohmann::json object sorts its keys and would hide
  // their order.
  EXPECT_NE(
      call("get_memory_health")
          .json.find(
              R"("lastConsolidation":{"taskId":"t-1","timestamp":"2026-01-01T00:00:00+00:00","entriesCreated":1,)"),
      std::string::npos);
  // Unlike a listing, asking for the health sends no event.
  EXPECT_TRUE(used().empty());
}

}  // namespace
}  // namespace korvane::commands
