// read_task and list_tasks as the front end calls them.
#include "commands/tasks/store/store_commands.h"

#include <gtest/gtest.h>

#include "base/codec/json_parse.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "store/task_store/task_files.h"

namespace korvane::commands {
namespace {

// Sends store commands through the dispatcher as JSON and keeps the raw JSON of each answer, so
// the tests can tell an unhandled command from one that failed. The fixture starts without an open
// project; a test that needs one sets the repository path to the temporary folder and writes its
// task there before calling.
struct Reply {
  bool ok = false;
  std::string json;
};

class StoreCommandsTest : public ::testing::Test {
 protected:
  // An empty result means the dispatcher did not take the command; a Reply with ok false means it
  // took it and refused.
  std::optional<Reply> call(const std::string& command, const std::string& args = "{}") {
    auto answer = support::call_command(dispatch_store_command, shell_, command, args);
    if (!answer.handled) return std::nullopt;
    return Reply{answer.ok, answer.json};
  }
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
  testing::TempFolder project_;
};

TEST_F(StoreCommandsTest, AnswersOnlyItsOwnCommands) {
  EXPECT_EQ(call("create_task"), std::nullopt);
  auto no_project = call("list_tasks");
  ASSERT_TRUE(no_project);
  EXPECT_FALSE(no_project->ok);
  // The quotes belong to the expected value, because an error travels as a JSON string.
  EXPECT_EQ(no_project->json, "\"No repository path set. Open a repository first.\"");
}

TEST_F(StoreCommandsTest, ReadsAndListsTasks) {
  ASSERT_TRUE(state_->set_repo_path(project_.path()));
  testing::write_task(project_.path() / ".korvane/tasks", "task-a", "First", testing::state_value("task-a", "scope"));

  auto listed = call("list_tasks");
  // The second half of the message guards against an empty result, which must not be dereferenced
  // just to report the failure.
  ASSERT_TRUE(listed && listed->ok) << (listed ? listed->json : "");
  auto list = parse_json(listed->json);
  ASSERT_TRUE(list && list->is_array());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]["title"], "First");
  EXPECT_EQ((*list)[0]["currentStageStatus"], "not_started");

  auto read = call("read_task", R"({"id":"task-a"})");
  ASSERT_TRUE(read && read->ok) << (read ? read->json : "");
  auto task = parse_json(read->json);
  ASSERT_TRUE(task);
  EXPECT_EQ((*task)["id"], "task-a");
  EXPECT_EQ((*task)["body"], "# First\n\nBody.\n");

  // The project is open and other tasks can be read, so this refusal concerns the one missing
  // folder.
  auto missing = call("read_task", R"({"id":"task-b"})");
  EXPECT_FALSE(missing->ok);
  EXPECT_EQ(missing->json, "\"Task not found: directory missing for task-b\"");
  auto no_id = call("read_task", "{}");
  EXPECT_FALSE(no_id->ok);
  // Only the part that names the missing key is looked for, leaving the rest of the wording free.
  EXPECT_NE(no_id->json.find("missing required key id"), std::string::npos) << no_id->json;
}

}  // namespace
}  // namespace korvane::commands
