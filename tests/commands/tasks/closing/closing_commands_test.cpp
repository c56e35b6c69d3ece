// The closing commands through their dispatch entry: names, argument decoding
// and the reply forms.
#include "commands/tasks/closing/closing_commands.h"

#include "commands/tasks/closing/closing_fixture.h"
#include "support/command_call.h"

namespace korvane::commands::tasks {
namespace {

using closing::testing::ClosingTest;
using closing::testing::kTaskId;

// Sends the closing commands through dispatch_closing_command with JSON arguments and checks the
// decoded reply. call reduces an answer to whether it was handled, whether it succeeded and its
// value, which is a task, null or an error text. The tasks come from ClosingTest, so a command
// that passes decoding acts on a real folder.
class ClosingCommands : public ClosingTest {
 protected:
  struct Answer {
    bool handled = false;
    bool ok = false;
    nlohmann::json value;
  };
  Answer call(const std::string& name, const nlohmann::json& args) {
    auto answer = support::call_command(dispatch_closing_command, app_, name, args.dump());
    // An unhandled request has no reply to parse, so its value is left null.
    return {answer.handled, answer.ok, answer.handled ? answer.value() : nlohmann::json()};
  }
};

TEST_F(ClosingCommands, AnswersItsOwnNamesOnly) {
  EXPECT_FALSE(call("list_tasks", nlohmann::json::object()).handled);

  write_task(base_state("active", "scope"));
  // A null duplicateOf is accepted and counts as not given.
  Answer cancelled = call("cancel_task", {{"id", kTaskId}, {"reason", "superseded"}, {"duplicateOf", nullptr}});
  ASSERT_TRUE(cancelled.handled);
  ASSERT_TRUE(cancelled.ok) << cancelled.value;
  EXPECT_EQ(cancelled.value["status"], "cancelled");
  EXPECT_EQ(cancelled.value["id"], kTaskId);

  // The task was cancelled just above, so this also shows that a cancelled task can be deleted.
  // Success is answered with null, as there is no task left to return.
  Answer deleted = call("delete_task", {{"id", kTaskId}});
  ASSERT_TRUE(deleted.ok) << deleted.value;
  EXPECT_TRUE(deleted.value.is_null());
}

TEST_F(ClosingCommands, BadArgumentsAreRejectedWithTheirKey) {
  // The id is present, so decoding goes on to deleteBranch and names that key.
  Answer missing = call("revert_task_to_backlog", {{"id", kTaskId}});
  ASSERT_TRUE(missing.handled);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `deleteBranch` for command `revert_task_to_backlog`: command "
            "revert_task_to_backlog missing required key deleteBranch");
  Answer wrong = call("complete_task", {{"id", 7}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_TRUE(wrong.value.get<std::string>().starts_with("invalid args `id` for command `complete_task`"));
  // The id decodes as a string and is refused by the command itself, so the text lacks the
  // `invalid args` lead.
  Answer refused = call("reopen_task", {{"id", "Bad Id"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Invalid task ID: Bad Id");
}

}  // namespace
}  // namespace korvane::commands::tasks
