// Backlog grooming end to end with the real agent CLI: a paste captured as a
// backlog item is queued at once and groomed in the background by the
// backlog-groomer agent, which loads the paste through korvane's context tool,
// looks at the existing backlog and tasks, writes the groomed fields and
// completes its grooming; its session ends under its monitor, which gives its
// slot back, and the groomed item is then promoted to a task.
#include <gtest/gtest.h>

#include <algorithm>

#include "pipeline/backlog/backlog_grooming.h"
#include "pipeline/backlog_grooming/grooming_queue.h"
#include "road_fixture.h"
#include "support/test_services.h"

namespace korvane::main_road::testing {
namespace {

constexpr std::string_view kScript = "grooming.groomer";
const std::string kPaste =
    "greet people by name instead of just saying hello\n"
    "someone asked for it in the chat yesterday";

// The tools the groomer's launch denies: none of them may reach its model.
const std::vector<std::string> kDeniedTools = {"Bash", "Edit", "MultiEdit", "Write",     "NotebookEdit", "Read",
                                               "Glob", "Grep", "WebFetch",  "WebSearch", "Task",         "Agent"};

class GroomingRoadTest : public MainRoadTest {
 protected:
  void SetUp() override {
    MainRoadTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // As start-up does: the grooming queue behind the backlog's entry points.
    support::change_services(
        *state_, [](app_services::Services& services) { services.grooming = backlog_grooming::grooming_hooks(); });
  }

  json item(const std::string& id) { return ok("read_backlog_item", {{"itemId", id}}); }

  // The grooming queue is idle: nothing waits, and every launched agent's slot was given back.
  bool queue_idle() {
    auto queue = state_->grooming_queue.lock();
    return !queue.poisoned() && queue->queued_ids.empty() && queue->running_count == 0;
  }

  // The names of the tools offered in every request of the groomer's conversation.
  std::vector<std::string> tools_offered_to_groomer() const {
    std::vector<std::string> names;
    for (const auto& request : model_->requests()) {
      const json body = request.json();
      if (!body.is_object()) continue;
      const json messages = body.value("messages", json::array());
      if (messages.empty() || messages[0].dump().find("Groom backlog item `") == std::string::npos) continue;
      for (const auto& tool : body.value("tools", json::array()))
        if (tool.is_object()) names.push_back(tool.value("name", ""));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }

  static std::vector<std::string> ids_of(const json& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.value("id", ""));
    return ids;
  }
};

TEST_F(GroomingRoadTest, ACapturedPasteIsGroomedInTheBackgroundAndPromotedToATask) {
  // The server runs from start-up on, as the application starts it.
  start_mcp_server();
  if (HasFatalFailure()) return;
  ok("open_project", {{"path", repo_.string()}});
  ok("init_korvane", {{"path", repo_.string()}});
  await_project_setup();
  ASSERT_TRUE(support::seed_agent_cli_home(home_, repo_));
  // A task already in the project, for the groomer to compare its item with.
  const json task = ok("create_task", {{"title", "Greet by name"}, {"taskType", "feature"}});
  const std::string existing_task = task.value("id", "");
  ASSERT_FALSE(existing_task.empty()) << task.dump();

  const json created = ok("create_backlog_item", {{"rawText", kPaste}});
  const std::string id = created.value("id", "");
  ASSERT_TRUE(id.starts_with("bli-")) << created.dump();
  // The capture queued the item and launched its groomer on the command's own thread.
  EXPECT_NE(created.value("groomingStatus", ""), "pending") << created.dump();

  // The context hands the agent the paste verbatim.
  const std::string context = expect_call_succeeded(kScript, 0, id);
  EXPECT_TRUE(context.starts_with("## Raw paste from the builder (verbatim)\n---\n" + kPaste + "\n---")) << context;
  // The candidates: the item itself left out, the existing task listed, with and
  // without a title filter that differs from the title in case.
  for (std::size_t turn : {1u, 2u}) {
    const std::string text = expect_call_succeeded(kScript, turn, id);
    const json candidates = json::parse(text, nullptr, false);
    ASSERT_TRUE(candidates.is_object()) << text;
    EXPECT_EQ(ids_of(candidates.value("backlogItems", json::array())), std::vector<std::string>{}) << text;
    EXPECT_EQ(ids_of(candidates.value("recentTasks", json::array())), std::vector<std::string>{existing_task}) << text;
  }
  EXPECT_EQ(expect_call_succeeded(kScript, 3, id), "Updated backlog item " + id + " (status: running)");
  EXPECT_EQ(expect_call_succeeded(kScript, 4, id),
            "Grooming completed for " + id + " \u2014 Cleaned title and inferred greeting/cli/names");
  ASSERT_FALSE(HasFailure()) << terminal_output() << requests_seen();

  // The agent's session ends, and its monitor gives the slot back to the queue.
  EXPECT_TRUE(support::eventually([&] { return live_sessions() == 0; }, limits_.agent_exit))
      << live_sessions() << " sessions still live";
  EXPECT_TRUE(support::eventually([&] { return queue_idle(); }, limits_.agent_exit))
      << "the grooming monitor never gave its slot back";

  // The monitor found the grooming settled and left the item as the agent wrote it.
  const json groomed = item(id);
  EXPECT_EQ(groomed.value("groomingStatus", ""), "completed") << groomed.dump();
  EXPECT_FALSE(groomed.value("groomedAt", "").empty()) << groomed.dump();
  EXPECT_FALSE(groomed.contains("groomingError")) << groomed.dump();
  EXPECT_EQ(groomed.value("title", ""), "Greet the builder by name") << groomed.dump();
  EXPECT_EQ(groomed.value("type", ""), "improvement") << groomed.dump();
  EXPECT_EQ(groomed.value("epic", ""), "greeting") << groomed.dump();
  EXPECT_EQ(groomed.value("module", ""), "cli") << groomed.dump();
  EXPECT_EQ(groomed.value("size", ""), "s") << groomed.dump();
  EXPECT_EQ(groomed.value("labels", json::array()), json::array({"names"})) << groomed.dump();
  EXPECT_FALSE(groomed.contains("duplicateOf") && !groomed["duplicateOf"].is_null()) << groomed.dump();
  EXPECT_EQ(groomed.value("rawText", ""), kPaste) << groomed.dump();
  {
    std::vector<std::string> types;
    for (const auto& event : groomed.value("events", json::array())) types.push_back(event.value("type", ""));
    EXPECT_EQ(types, (std::vector<std::string>{"grooming_started", "grooming_completed"})) << groomed.dump();
    const json events = groomed.value("events", json::array());
    if (events.size() == 2) {
      EXPECT_EQ(events[1].value("summary", ""), "Cleaned title and inferred greeting/cli/names") << groomed.dump();
    }
  }

  // The groomer worked with korvane's tools alone: none of the denied tools reached its model.
  {
    const auto offered = tools_offered_to_groomer();
    EXPECT_TRUE(std::find(offered.begin(), offered.end(), "mcp__korvane__korvane_complete_grooming") != offered.end())
        << ::testing::PrintToString(offered);
    for (const auto& denied : kDeniedTools)
      EXPECT_TRUE(std::find(offered.begin(), offered.end(), denied) == offered.end())
          << denied << " was offered to the groomer: " << ::testing::PrintToString(offered);
    EXPECT_EQ(first_turns_->lacking(), "");
    const auto seen = first_turns_->all();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const FirstTurns::Seen& first) {
      return first.conversation == std::string(kScript) + " for " + id;
    })) << "the groomer's launch was not answered by its script";
  }

  // Promotion makes the groomed item a task and records the task in the item.
  const json promoted = ok("promote_backlog_item", {{"itemId", id}});
  const std::string task_id = promoted.value("id", "");
  ASSERT_FALSE(task_id.empty()) << promoted.dump();
  EXPECT_NE(task_id, existing_task);
  EXPECT_EQ(promoted.value("title", ""), "Greet the builder by name") << promoted.dump();
  EXPECT_EQ(promoted.value("type", ""), "improvement") << promoted.dump();
  {
    const std::string body = promoted.value("body", "");
    for (const std::string& line : std::vector<std::string>{
             "Promoted from backlog item `" + id + "`.\n\n- Epic: greeting\n- Module: cli\n- Labels: names\n\n",
             "Original paste from the builder:\n\n> greet people by name instead of just saying hello\n"
             "> someone asked for it in the chat yesterday\n"})
      EXPECT_NE(body.find(line), std::string::npos) << line << "\nis not in the task's brief:\n" << body;
  }
  ASSERT_TRUE(fs::is_directory(task_folder(task_id))) << folder_listing(repo_ / ".korvane" / "tasks");
  const records::StateJson state = task_state(task_id);
  EXPECT_EQ(state.status, "active");
  EXPECT_EQ(state.stage, "scope");
  const json after = item(id);
  EXPECT_EQ(after.value("promotedTaskId", ""), task_id) << after.dump();
  EXPECT_EQ(after.value("groomingStatus", ""), "completed") << after.dump();
  // A second promotion is refused and makes no second task.
  const auto again = call("promote_backlog_item", {{"itemId", id}});
  EXPECT_FALSE(again.ok) << again.json;
  EXPECT_NE(again.json.find("Backlog item already promoted to task " + task_id), std::string::npos) << again.json;
  std::size_t tasks = 0;
  for (const auto& entry : fs::directory_iterator(repo_ / ".korvane" / "tasks")) tasks += entry.is_directory();
  EXPECT_EQ(tasks, 2u) << folder_listing(repo_ / ".korvane" / "tasks");
}

}  // namespace
}  // namespace korvane::main_road::testing
