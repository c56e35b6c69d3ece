// The grooming agent's backlog tools as it calls them: groomed fields written
// back, the pass marked complete, and the candidates it compares its item with.
#include <thread>

#include "agents/watcher/project_watcher.h"
#include "agent_server_fixture.h"
#include "mcp/task_tools/store_changes.h"
#include "pipeline/backlog/backlog_store.h"

namespace korvane::mcp::testing {
namespace {

// Calls the backlog tools over a live MCP connection and compares three things: the answer, the
// item files on disk and the front-end events. Items and tasks are seeded by writing files
// directly, so a seed raises no event and each event counted comes from a tool call. Most tests
// then read the item back through the store and compare it whole or field by field. The last two
// tests look at the candidate list, which is built from both the backlog folder and the task
// folders.
class BacklogToolsTest : public AgentServerTest {
 protected:
  // The base goes first because the connection needs the running server's port.
  void SetUp() override {
    AgentServerTest::SetUp();
    // The handlers across several items; a groomer's own token is held to its item.
    connect_as_orchestrator();
  }
  std::filesystem::path folder() const { return korvane() / "backlog"; }

  // Seeds an item in the middle of a grooming pass. The running status and the earlier error are
  // there so that a test can see whether a tool keeps or clears them, and created_at decides the
  // item's place in the candidate list.
  backlog::BacklogItem make_item(const std::string& id, const std::string& title, const std::string& created_at) {
    backlog::BacklogItem item;
    item.id = id;
    item.raw_text = "raw paste of " + title;
    item.title = title;
    item.type = "feature";
    item.epic = "Billing";
    item.module = "payments";
    item.labels = {"ui"};
    item.grooming_status = "running";
    item.grooming_error = "an earlier failure";
    item.created_at = created_at;
    std::filesystem::create_directories(folder());
    EXPECT_TRUE(backlog::store_backlog_item(folder(), item));
    return item;
  }
  // A failed load is reported and a blank item returned, so the caller's comparison fails normally
  // instead of reading a value that is not there.
  backlog::BacklogItem stored(const std::string& id) {
    auto item = backlog::load_backlog_item(folder(), id);
    EXPECT_TRUE(item) << item.error();
    return item ? *item : backlog::BacklogItem{};
  }
  // The time is set after the write, since writing the file would replace it with the current
  // time.
  void make_task(const std::string& id, const std::string& task_md, std::filesystem::file_time_type changed) {
    const auto path = korvane() / "tasks" / id / "task.md";
    support::write_text(path, task_md);
    std::filesystem::last_write_time(path, changed);
  }
};

TEST_F(BacklogToolsTest, UpdateWritesOnlyTheGivenFieldsAndClearsOnNull) {
  backlog::BacklogItem before = make_item("bli-pay-1", "Pay by card", "2026-01-01T00:00:00Z");
  make_item("bli-refund-2", "Refunds", "2026-01-02T00:00:00Z");

  // Each argument tests one rule. Null clears the epic, the number leaves the module alone, and "M
  // " is trimmed and lower-cased. The label 3 is dropped for not being text. Of the four
  // dependencies one remains: the item itself, the empty text and the repeat go, and the spaces
  // around the first are trimmed.
  EXPECT_EQ(call("korvane_update_backlog_item",
                 {{"item_id", "bli-pay-1"},
                  {"title", "Pay by card or wallet"},
                  {"epic", nullptr},
                  {"module", 7},
                  {"size", "M "},
                  {"labels", json::array({"ui", 3, "checkout"})},
                  {"depends_on", json::array({" bli-refund-2 ", "bli-pay-1", "", "bli-refund-2"})},
                  {"rawText", "never changed by this tool"}}),
            ok("Updated backlog item bli-pay-1 (status: running)"));

  // Starting from the seeded item means the untouched fields are compared too: module is still
  // "payments", and the raw text and the earlier error stand.
  backlog::BacklogItem expected = before;
  expected.title = "Pay by card or wallet";
  expected.epic.reset();
  expected.size = "m";
  expected.labels = {"ui", "checkout"};
  expected.depends_on = {"bli-refund-2"};
  EXPECT_EQ(stored("bli-pay-1"), expected);
  EXPECT_EQ(event_names(), std::vector<std::string>{"korvane:backlog-changed"});
  EXPECT_EQ(events()[0].payload_json, "null");

  // Empty lists clear; a non-array leaves the list; the type is a plain text.
  EXPECT_EQ(call("korvane_update_backlog_item", {{"item_id", "bli-pay-1"},
                                                 {"labels", json::array()},
                                                 {"depends_on", "bli-refund-2"},
                                                 {"type", "bug"},
                                                 {"duplicate_of", "task-9"},
                                                 {"size", nullptr}}),
            ok("Updated backlog item bli-pay-1 (status: running)"));
  // depends_on is not changed here: the second call gave it as plain text, so the list still holds
  // bli-refund-2 from the first call.
  expected.labels.clear();
  expected.type = "bug";
  expected.duplicate_of = "task-9";
  expected.size.reset();
  EXPECT_EQ(stored("bli-pay-1"), expected);
}

TEST_F(BacklogToolsTest, RefusedUpdatesLeaveTheFileAsItWasAndAnnounceNothing) {
  make_item("bli-pay-1", "Pay by card", "2026-01-01T00:00:00Z");
  // The raw text is kept rather than the parsed item, so even a rewrite that changes no field but
  // alters the layout would show.
  const std::string file_before = support::read_text(folder() / "bli-pay-1.md");
  struct Case {
    json arguments;
    ToolAnswer answer;
  };
  // An id of the wrong type counts as missing, while an empty one is present but refused. The
  // path-like id is turned down as an id, before it is reported as a file that cannot be read. The
  // last id is well formed and fails because no such item exists.
  const std::vector<Case> cases = {
      {json::object(), error("Missing required argument: item_id")},
      {{{"item_id", 12}}, error("Missing required argument: item_id")},
      {{{"item_id", ""}}, error("Backlog item ID must not be empty")},
      {{{"item_id", "../bli-pay-1"}}, error("Invalid backlog item ID: ../bli-pay-1")},
      {{{"item_id", "bli-pay-1"}, {"size", "huge"}},
       error("Invalid backlog item size `huge`. Must be one of: xs, s, m, l, xl")},
      {{{"item_id", "bli-pay-1"}, {"depends_on", {"Not An Id"}}}, error("Invalid backlog item ID: Not An Id")},
      {{{"item_id", "bli-gone-3"}, {"title", "x"}},
       error("Failed to read backlog item bli-gone-3: No such file or directory (os error 2)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call("korvane_update_backlog_item", c.arguments), c.answer);
  }
  EXPECT_EQ(support::read_text(folder() / "bli-pay-1.md"), file_before);
  // An update must not create the item it failed to find.
  EXPECT_FALSE(std::filesystem::exists(folder() / "bli-gone-3.md"));
  EXPECT_TRUE(event_names().empty());
}

TEST_F(BacklogToolsTest, CompletingGroomingStampsTheItemAndKeepsTheLastTenEvents) {
  make_item("bli-pay-1", "Pay by card", "2026-01-01T00:00:00Z");
  // Eleven passes are one more than the item keeps, so "pass 1" falls out and the list runs from
  // "pass 2" to "pass 11".
  for (int i = 1; i <= 11; ++i) {
    const std::string summary = "pass " + std::to_string(i);
    ASSERT_EQ(call("korvane_complete_grooming", {{"item_id", "bli-pay-1"}, {"summary", summary}}),
              ok("Grooming completed for bli-pay-1 — " + summary));
  }
  const backlog::BacklogItem item = stored("bli-pay-1");
  EXPECT_EQ(item.grooming_status, "completed");
  ASSERT_TRUE(item.groomed_at);
  // The time of the run is not known beforehand, so the length alone is compared: 20 characters,
  // whole seconds with a closing Z.
  EXPECT_EQ(item.groomed_at->size(), std::string("2026-01-01T00:00:00Z").size());
  EXPECT_FALSE(item.grooming_error);
  ASSERT_EQ(item.events.size(), 10u);
  EXPECT_EQ(item.events.front().summary, "pass 2");
  EXPECT_EQ(item.events.back().summary, "pass 11");
  EXPECT_EQ(item.events.back().type, "grooming_completed");
  // The last event and the item must carry the same time, which two separate clock readings could
  // break.
  EXPECT_EQ(item.events.back().timestamp, *item.groomed_at);
  EXPECT_EQ(item.raw_text, "raw paste of Pay by card");
  EXPECT_EQ(event_names().size(), 11u);

  EXPECT_EQ(call("korvane_complete_grooming", {{"item_id", "bli-pay-1"}}), error("Missing required argument: summary"));
  EXPECT_EQ(call("korvane_complete_grooming", {{"item_id", "bli-gone-3"}, {"summary", "done"}}),
            error("Failed to read backlog item bli-gone-3: No such file or directory (os error 2)"));
  // The list of events keeps growing through the test, so a count still at 11 shows that the two
  // refusals announced nothing.
  EXPECT_EQ(event_names().size(), 11u);
}

TEST_F(BacklogToolsTest, AnAgentUpdateAndABuilderEditOfOneItemAtOnceLoseNeither) {
  make_item("bli-pay-1", "Pay by card", "2026-01-01T00:00:00Z");
  constexpr int kRounds = 40;
  // The builder edits through the store while the agent's updates pass through the server, so both
  // read, change and write one file. If either wrote back a stale copy, a label such as
  // "builder-5" or the latest module would vanish.
  std::thread builder([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto edited = backlog::update_backlog_item(folder(), "bli-pay-1", [&](backlog::BacklogItem& item) {
        item.labels.push_back("builder-" + std::to_string(i));
      });
      EXPECT_TRUE(edited) << edited.error();
    }
  });
  for (int i = 0; i < kRounds; ++i)
    ASSERT_EQ(call("korvane_update_backlog_item", {{"item_id", "bli-pay-1"}, {"module", "m" + std::to_string(i)}}),
              ok("Updated backlog item bli-pay-1 (status: running)"));
  builder.join();
  const backlog::BacklogItem item = stored("bli-pay-1");
  EXPECT_EQ(item.module, "m" + std::to_string(kRounds - 1));
  // The seeded "ui" label sits at index 0 and the 40 builder labels follow, 41 in all. They stay
  // in order because a single thread appends them.
  ASSERT_EQ(item.labels.size(), kRounds + 1u);
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(item.labels[i + 1], "builder-" + std::to_string(i));
}

// While the project watcher runs the last answer is kept for the same arguments; a task or
// an item retitled behind the server's back shows at the very next call however soon it comes.
TEST_F(BacklogToolsTest, WithTheWatcherRunningCandidatesFollowEveryEditAtOnce) {
  std::filesystem::create_directories(korvane() / "tasks");
  auto started = watcher::start_fs_watcher(shell_, project_.path(), {});
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(state_->set_watcher(std::move(*started)));
  // Once the watcher has caught up (twenty seconds are a safety net only a watcher that never
  // settles reaches), with no backlog folder yet: the answer is kept under the folder above it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!settled_changes_below(*state_, korvane(), 2) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The loop can also end on the deadline, so the condition is checked once more before the test
  // relies on it.
  ASSERT_TRUE(settled_changes_below(*state_, korvane(), 2));
  // The later rounds repeat exactly these arguments, so a wrongly kept answer would come back as
  // this empty list.
  const ToolAnswer none = call("korvane_list_backlog_candidates", {{"query", "checkout"}});
  ASSERT_FALSE(none.is_error) << none.text;
  EXPECT_TRUE(json::parse(none.text)["backlogItems"].empty());
  const auto now = std::filesystem::file_time_type::clock::now();
  // This creates the backlog folder, after an answer was given without one.
  auto item = make_item("bli-item-1", "Checkout item 0", "2026-01-01T00:00:00Z");
  // Odd rounds retitle the item and even rounds the task: round 1 expects "Checkout 1" among the
  // items, round 2 "Checkout 2" among the tasks.
  for (int round = 1; round <= 30; ++round) {
    const std::string title = "Checkout " + std::to_string(round);
    if (round % 2 == 1) {
      item.title = title;
      ASSERT_TRUE(backlog::store_backlog_item(folder(), item));
    } else {
      // Every rewrite gets the same modification time, and "Checkout 12" and "Checkout 14" have
      // the same length, so neither time nor size tells such edits apart.
      make_task("task-a", "# " + title + "\n", now);
    }
    const ToolAnswer answer = call("korvane_list_backlog_candidates", {{"query", "checkout"}});
    ASSERT_FALSE(answer.is_error) << answer.text;
    const auto listed = json::parse(answer.text);
    const auto& shown = listed[round % 2 == 1 ? "backlogItems" : "recentTasks"];
    ASSERT_FALSE(shown.empty()) << "round " << round;
    ASSERT_EQ(shown[0]["title"], title) << "round " << round;
  }
}

TEST_F(BacklogToolsTest, CandidatesListItemsNewestFirstAndRecentTasksByTitle) {
  for (int i = 1; i <= 55; ++i) {
    char created[32];
    // The padded minute keeps text order and time order alike, so item 55 is the newest of the
    // loop.
    std::snprintf(created, sizeof created, "2026-01-01T00:%02d:00Z", i);
    make_item("bli-item-" + std::to_string(i), "Item " + std::to_string(i), created);
  }
  // Bare: no epic, module, type or labels.
  backlog::BacklogItem bare;
  // The February date puts this item ahead of the other 55. Its unset fields must be left out of
  // the answer, not shown as null.
  bare.id = "bli-bare-56";
  bare.title = "Bare checkout idea";
  bare.grooming_status = "pending";
  bare.created_at = "2026-02-01T00:00:00Z";
  ASSERT_TRUE(backlog::store_backlog_item(folder(), bare));
  // One file has an item's name but no front matter, the other has front matter but no item's
  // name. Neither may be listed or make the call fail.
  support::write_text(folder() / "bli-broken-57.md", "no front matter\n");
  support::write_text(folder() / "notes.md", "---\nnot an item\n---\n");

  const auto now = std::filesystem::file_time_type::clock::now();
  make_task("task-old", "---\nmode: manual\n---\n\n# Checkout redesign\n\nbody\n", now - std::chrono::hours(2));
  make_task("task-new", "# Checkout totals \n", now - std::chrono::hours(1));
  // This is the newest task, yet it is not listed: a second-level heading does not count as a
  // title.
  make_task("task-untitled", "no heading here\n## Not a title\n", now);

  const ToolAnswer all = call("korvane_list_backlog_candidates", json::object());
  ASSERT_FALSE(all.is_error) << all.text;
  // The ordered type keeps the keys as sent; plain json would sort them and hide a change of
  // order.
  const auto listed = nlohmann::ordered_json::parse(all.text);
  ASSERT_EQ(listed["backlogItems"].size(), 50u);
  EXPECT_EQ(listed["backlogItems"][0].dump(),
            R"({"id":"bli-bare-56","title":"Bare checkout idea","source":"backlog"})");
  EXPECT_EQ(listed["backlogItems"][1].dump(),
            R"({"id":"bli-item-55","title":"Item 55","source":"backlog","itemType":"feature","epic":"Billing",)"
            R"("module":"payments","labels":["ui"]})");
  // Index 0 is the bare item and index k holds item 56 - k, so index 49 is item 7 and items 1 to 6
  // fall beyond the limit of 50.
  EXPECT_EQ(listed["backlogItems"][49]["id"], "bli-item-7");
  EXPECT_EQ(listed["recentTasks"],
            nlohmann::ordered_json::parse(R"([{"id":"task-new","title":"Checkout totals","source":"task"},
    {"id":"task-old","title":"Checkout redesign","source":"task"}])"));
  // Pretty, two-space indented, keys in their fixed order.
  EXPECT_TRUE(all.text.starts_with("{\n  \"backlogItems\": [\n    {\n      \"id\": \"bli-bare-56\",\n      \"title\""));

  // The query is trimmed and matched without regard to case, which finds the bare item and both
  // titled tasks.
  const ToolAnswer filtered =
      call("korvane_list_backlog_candidates", {{"query", "  CHECKOUT "}, {"exclude_item_id", "bli-item-1"}});
  const json matched = json::parse(filtered.text);
  EXPECT_EQ(matched["backlogItems"].size(), 1u);
  EXPECT_EQ(matched["recentTasks"].size(), 2u);

  // A query of spaces filters nothing. Without the excluded item 55 remain, still cut to 50.
  const json excluded =
      json::parse(call("korvane_list_backlog_candidates", {{"query", "   "}, {"exclude_item_id", "bli-bare-56"}}).text);
  EXPECT_EQ(excluded["backlogItems"][0]["id"], "bli-item-55");
  EXPECT_EQ(excluded["backlogItems"].size(), 50u);
}

}  // namespace
}  // namespace korvane::mcp::testing
