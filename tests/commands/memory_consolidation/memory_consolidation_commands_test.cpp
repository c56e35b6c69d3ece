// get_consolidation_failures, dismiss_consolidation_failure,
// retry_consolidation_failure and run_consolidation through their command area.
#include "commands/memory/consolidation/memory_consolidation_commands.h"
#include "knowledge/memory_consolidation/consolidation_fixture.h"
#include "support/command_call.h"

namespace korvane::memory_consolidation::testing {
namespace {

// Sends each request through the command area's dispatcher, on top of the base fixture's project
// and app, and then compares the reply with the records in the project's metadata.
class ConsolidationCommands : public ConsolidationTest {
 protected:
  support::CommandAnswer call(const std::string& name, const json& args = json::object()) {
    return support::call_command(commands::dispatch_memory_consolidation_command, app_, name, args.dump());
  }
  // A refusal's text.
  std::string refusal(const std::string& name, const json& args = json::object()) {
    // `handled` is checked apart from `ok`, so a misspelt command name doesn't pass for a refusal.
    // A reply that is no string comes back as raw JSON, which makes a mismatch readable.
    auto answer = call(name, args);
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_FALSE(answer.ok) << name << " " << answer.json;
    return answer.value().is_string() ? answer.value().get<std::string>() : answer.json;
  }
  // Goes through the command, which leaves out dismissed records; failures() still shows those.
  // The tests use the two side by side to tell hidden from deleted.
  json listed() {
    auto answer = call("get_consolidation_failures");
    EXPECT_TRUE(answer.ok) << answer.json;
    return answer.value();
  }
  fs::path meta_file() const { return root_ / ".korvane" / "memory" / "project.json"; }

  // `consolidated` is the time of an earlier consolidation; nullopt writes a task that has had
  // none, which is what a run without a task id looks for.
  void write_task_at(const std::string& id, const std::string& status, std::optional<std::string> consolidated) {
    records::StateJson task;
    task.id = id;
    task.status = status;
    task.stage = "release";
    task.consolidated_at = std::move(consolidated);
    fs::create_directories(root_ / ".korvane" / "tasks" / id);
    write_state_at(root_ / ".korvane" / "tasks" / id, task);
  }
};

TEST_F(ConsolidationCommands, FailuresAreListedDismissedAndNeverRemoved) {
  EXPECT_EQ(listed(), json::array()) << "without a metadata file";
  ASSERT_TRUE(memory::record_consolidation_failure(root_, kTask, "first"));
  ASSERT_TRUE(memory::record_consolidation_failure(root_, "task-two", "second"));
  // Records are listed in the order they were added, so index 0 is the first failure throughout
  // this test.
  const json both = listed();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]["taskId"], kTask);
  EXPECT_EQ(both[0]["error"], "first");
  EXPECT_EQ(both[0]["retried"], false);
  EXPECT_EQ(both[0]["dismissed"], false);
  const std::string first = both[0]["id"];

  auto dismissed = call("dismiss_consolidation_failure", {{"id", first}});
  ASSERT_TRUE(dismissed.ok) << dismissed.json;
  EXPECT_EQ(dismissed.json, "null");
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed()[0]["taskId"], "task-two");
  // Dismissing only sets a flag on the record, so doing it twice is no error, and both records are
  // still stored afterwards.
  EXPECT_TRUE(call("dismiss_consolidation_failure", {{"id", first}}).ok) << "dismissing again";
  EXPECT_EQ(failures().size(), 2u);
  EXPECT_TRUE(failures()[0].dismissed);

  // The raw text is compared, so an unknown id may not even cause the file to be rewritten in
  // another form.
  const std::string before = support::read_text(meta_file());
  EXPECT_EQ(refusal("dismiss_consolidation_failure", {{"id", "nope"}}), "Consolidation failure not found: nope");
  EXPECT_EQ(refusal("retry_consolidation_failure", {{"id", "nope"}}), "Consolidation failure not found: nope");
  EXPECT_EQ(support::read_text(meta_file()), before);
}

TEST_F(ConsolidationCommands, RetryWhoseStartFailsKeepsTheRecordAndAddsANewOne) {
  ASSERT_TRUE(memory::record_consolidation_failure(root_, kTask, "first"));
  const std::string id = listed()[0]["id"];
  // With this version reported the session can't start, so the retry gets past its lookup and
  // fails at the start.
  env("FAKE_CLAUDE_VERSION", "1.0.0 (Claude Code)");

  const std::string error = refusal("retry_consolidation_failure", {{"id", id}});
  // The wording is not pinned here; what matters is that the new record below holds the same text
  // the caller was given.
  EXPECT_FALSE(error.empty());
  const json now = listed();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0]["id"], id);
  // The old record counts as retried though nothing started, and it stays listed because only a
  // successful start dismisses it. The failed attempt adds a second record for the same task, so
  // one failure has become two.
  EXPECT_EQ(now[0]["retried"], true);
  EXPECT_EQ(now[0]["dismissed"], false);
  EXPECT_NE(now[1]["id"], id);
  EXPECT_EQ(now[1]["taskId"], kTask);
  EXPECT_EQ(now[1]["error"], error);
  EXPECT_EQ(now[1]["retried"], false);
  EXPECT_TRUE(emitted("memory:consolidation-failed").empty()) << "a retry announces nothing itself";
}

TEST_F(ConsolidationCommands, RetryThatStartsDismissesTheRecordEvenWhenItWasDismissed) {
  start_app_mcp();
  // A session that never finishes keeps the task busy, which the refusals at the end of this test
  // depend on.
  steps(json::array({{{"waitForever", true}}}));
  ASSERT_TRUE(memory::record_consolidation_failure(root_, kTask, "first"));
  const std::string id = listed()[0]["id"];
  // Dismissing hides a record from the list but does not keep it from being retried by its id.
  ASSERT_TRUE(call("dismiss_consolidation_failure", {{"id", id}}).ok);

  auto retried = call("retry_consolidation_failure", {{"id", id}});
  ASSERT_TRUE(retried.ok) << retried.json;
  const auto session = live_consolidator();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(retried.value(), "Consolidation started for " + kTask + " (session: " + *session + ")");
  EXPECT_EQ(listed(), json::array());
  ASSERT_EQ(failures().size(), 1u);
  EXPECT_TRUE(failures()[0].retried);
  EXPECT_TRUE(failures()[0].dismissed);

  // While it runs a second retry is refused and changes nothing.
  ASSERT_TRUE(memory::record_consolidation_failure(root_, kTask, "again"));
  // The first record is dismissed and so not listed, which makes the new one index 0 here but
  // index 1 in failures().
  const std::string other = listed()[0]["id"];
  EXPECT_EQ(refusal("retry_consolidation_failure", {{"id", other}}),
            "Consolidation already running for " + kTask + " (session: " + *session + ")");
  EXPECT_EQ(refusal("run_consolidation", {{"taskId", kTask}}),
            "Consolidation already running for " + kTask + " (session: " + *session + ")");
  // Unlike a start that fails, a refusal because of a running session neither marks the record as
  // retried nor adds another.
  ASSERT_EQ(failures().size(), 2u);
  EXPECT_FALSE(failures()[1].retried);
}

TEST_F(ConsolidationCommands, RetryOfARecordWhoseTaskIdIsNoIdStartsNothing) {
  // The metadata is written by hand to get a task id with a path step into a record. Joined to the
  // tasks folder, "../x" would lead out of it.
  support::write_text(meta_file(), json({{"tasks_since_consolidation", 0},
                                         {"consolidation_history", json::array()},
                                         {"consolidation_failures",
                                          {{{"id", "01HX"},
                                            {"taskId", "../x"},
                                            {"error", "e"},
                                            {"timestamp", "t"},
                                            {"retried", false},
                                            {"dismissed", false}}}}})
                                       .dump());
  EXPECT_EQ(refusal("retry_consolidation_failure", {{"id", "01HX"}}), "Invalid task ID: ../x");
  ASSERT_EQ(failures().size(), 1u);
  // The id is checked before the record is marked, so the record stays as it was, and the refusal
  // adds no new failure.
  EXPECT_FALSE(failures()[0].retried);
  EXPECT_FALSE(live_consolidator().has_value());
}

TEST_F(ConsolidationCommands, ManualRunChecksItsTaskOrTakesOneNotYetConsolidated) {
  struct Case {
    json args;
    std::string error;
  };
  write_task("active", "");
  // An empty id and a malformed one get different messages. A missing taskId and a null one both
  // mean "pick a task", and the only task so far is active, so there is none to pick.
  for (const Case& c :
       {Case{{{"taskId", "../x"}}, "Invalid task ID: ../x"}, Case{{{"taskId", ""}}, "Task ID must not be empty"},
        Case{{{"taskId", "task-none"}}, "Task directory not found: task-none"},
        Case{{{"taskId", kTask}}, "Task " + kTask + " is not completed (status: active)"},
        Case{json::object(), "No tasks to consolidate"}, Case{{{"taskId", nullptr}}, "No tasks to consolidate"}})
    EXPECT_EQ(refusal("run_consolidation", c.args), c.error) << c.args;

  start_app_mcp();
  steps(json::array({{{"waitForever", true}}}));
  // Both tasks are completed, but task-a has been consolidated before, so task-b is the only one
  // left to pick, although it comes second by name.
  write_task_at("task-a", "completed", "2026-01-01T00:00:00+00:00");
  write_task_at("task-b", "completed", std::nullopt);
  auto ran = call("run_consolidation");
  ASSERT_TRUE(ran.ok) << ran.json;
  EXPECT_TRUE(ran.value().get<std::string>().starts_with("Consolidation started for task-b (session: "));
  const auto started = emitted("korvane:consolidation-started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["taskId"], "task-b");
  EXPECT_EQ(memory::load_project_memory_meta(root_).tasks_since_consolidation, 0u) << "a manual run counts nothing";
  EXPECT_TRUE(failures().empty());
}

TEST_F(ConsolidationCommands, NamedTaskIsConsolidatedAgainAfterAnEarlierRun) {
  start_app_mcp();
  steps(json::array({{{"waitForever", true}}}));
  // An earlier consolidation only excludes a task from the automatic pick; naming the task runs it
  // again.
  write_task_at(kTask, "completed", "2026-01-01T00:00:00+00:00");
  auto ran = call("run_consolidation", {{"taskId", kTask}});
  ASSERT_TRUE(ran.ok) << ran.json;
  keep_session();
  EXPECT_TRUE(ran.value().get<std::string>().starts_with("Consolidation started for " + kTask));
}

TEST_F(ConsolidationCommands, OtherNamesAreNotHandled) {
  // One letter longer than a real command, so a match on the beginning of the name would be
  // caught.
  platform::InvokeRequest request{"run_consolidations", "{}"};
  // An area that does not know a name must return false and leave the reply unused, so that the
  // request can still be answered elsewhere.
  platform::InvokeReply never = [](bool, std::string) { ADD_FAILURE() << "answered"; };
  EXPECT_FALSE(commands::dispatch_memory_consolidation_command(app_, request, never));
}

}  // namespace
}  // namespace korvane::memory_consolidation::testing
