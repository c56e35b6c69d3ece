// Consolidation end to end with the real agent CLI: a completed task's
// consolidator reads its context, stores what it learned through korvane's
// memory tool, reports its consolidation and hands off, and its session ends
// under its monitor with the entry, its view and the metadata in place.
#include <gtest/gtest.h>

#include "records/task_state/state_json.h"
#include "road_fixture.h"

namespace korvane::main_road::testing {
namespace {

class ConsolidationRoadTest : public MainRoadTest {
 protected:
  // The task as a completed one, as the release leaves it.
  void complete(const std::string& id) {
    records::StateJson state = task_state(id);
    state.status = "completed";
    support::write_text(task_folder(id) / "state.json", records::serialize_state_json(state));
  }
};

TEST_F(ConsolidationRoadTest, ACompletedTasksConsolidatorStoresWhatItLearnedAndEnds) {
  // The server runs from start-up on, as the application starts it: the
  // initialisation's set-up agents already work through its tools.
  start_mcp_server();
  if (HasFatalFailure()) return;
  ok("open_project", {{"path", repo_.string()}});
  ok("init_korvane", {{"path", repo_.string()}});
  // The builder waits on the setting-up view until the project's set-up has settled.
  await_project_setup();
  ASSERT_TRUE(support::seed_agent_cli_home(home_, repo_));
  const json created = ok("create_task", {{"title", "Greet by name"}, {"taskType", "feature"}});
  const std::string id = created.value("id", "");
  ASSERT_FALSE(id.empty()) << created.dump();
  complete(id);

  ok("run_consolidation", {{"taskId", id}});
  const std::string context = expect_call_succeeded("consolidation.consolidator", 0, id);
  EXPECT_NE(context.find(id), std::string::npos) << context;
  for (std::size_t turn = 1; turn <= 3; ++turn) expect_call_succeeded("consolidation.consolidator", turn, id);
  ASSERT_FALSE(HasFailure()) << terminal_output() << requests_seen();

  const fs::path memory = repo_ / ".korvane" / "memory";
  const std::string entries = support::read_text(memory / "entries.jsonl");
  EXPECT_NE(entries.find("Greetings name the builder"), std::string::npos) << entries;
  EXPECT_NE(entries.find(id), std::string::npos) << "the entry names the task it came from:\n" << entries;
  bool in_a_view = false;
  for (const auto& entry : fs::directory_iterator(memory))
    if (entry.path().extension() == ".md" &&
        support::read_text(entry.path()).find("Greetings name the builder") != std::string::npos)
      in_a_view = true;
  EXPECT_TRUE(in_a_view) << "no view shows the stored entry: " << folder_listing(memory);
  EXPECT_NE(support::read_text(memory / "project.json").find(id), std::string::npos)
      << "the consolidation of the task is not recorded";
  // The hand-off changed nothing of the completed task.
  EXPECT_EQ(task_state(id).status, "completed");

  EXPECT_TRUE(support::eventually([&] { return live_sessions() == 0; }, limits_.agent_exit))
      << live_sessions() << " sessions still live";
}

}  // namespace
}  // namespace korvane::main_road::testing
