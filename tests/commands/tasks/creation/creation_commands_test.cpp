// The creation commands as the front end calls them: JSON arguments in, JSON replies out.
#include <gtest/gtest.h>

#include "commands/tasks/creation/creation_commands.h"
#include "commands/tasks/creation/creation_fixture.h"
#include "platform/headless/headless_shell.h"
#include "support/command_call.h"

namespace korvane::creation {
namespace {

// Sends creation commands through dispatch_creation_command with JSON arguments and checks the
// JSON that comes back. The call helper separates three outcomes: a name the dispatcher does not
// handle, a failed reply with its error text, and a successful reply with its value. The first
// test carries one task id through several commands in order, so each step depends on the state
// left by the one before.
class CreationCommandsTest : public testing::CreationTest {
 protected:
  // The value holds the result when ok is true and the error text when it is false.
  struct Reply {
    bool answered = false;
    bool ok = false;
    nlohmann::json value;
  };

  // Calls the command and waits for its reply, which may come from a worker thread.
  std::optional<Reply> call(const std::string& command, const nlohmann::json& args) {
    auto app = std::make_shared<platform::HeadlessShell>(state_);
    auto answer = support::call_command(dispatch_creation_command, app, command, args.dump());
    // The reply may still be on its way from a worker, so the answer is read only after the
    // workers are done.
    app->wait_for_workers();
    // An empty optional means the command was not handled at all, which callers check apart from
    // ok.
    if (!answer.handled) return std::nullopt;
    return Reply{true, answer.ok, answer.value()};
  }
};

TEST_F(CreationCommandsTest, CreateLinkAndBriefThroughTheCommands) {
  // The window sends a first sentence as the title: it is kept whole, however long a line it makes.
  const std::string title =
      "Fix the empty-state crash that the dashboard shows when a project has no tasks yet and no backlog";
  const auto created = call("create_task", {{"title", title}, {"taskType", "bug"}, {"baseBranchOverride", "main"}});
  ASSERT_TRUE(created);
  ASSERT_TRUE(created->ok) << created->value;
  const std::string id = created->value.at("id");
  EXPECT_EQ(created->value.at("type"), "bug");
  EXPECT_EQ(created->value.at("title"), title);

  // A null url counts as no url: the stored link compared below has only a system and an id.
  const auto linked = call("link_issue", {{"id", id}, {"system", "github"}, {"issueId", "9"}, {"url", nullptr}});
  ASSERT_TRUE(linked && linked->ok) << linked->value;
  EXPECT_EQ(linked->value.at("linkedIssues"), (nlohmann::json::array({{{"system", "github"}, {"id", "9"}}})));

  const auto unlinked = call("unlink_issue", {{"id", id}, {"system", "github"}, {"issueId", "9"}});
  ASSERT_TRUE(unlinked && unlinked->ok) << unlinked->value;
  // Removing the last link drops the key altogether instead of leaving an empty list.
  EXPECT_FALSE(unlinked->value.contains("linkedIssues"));

  const auto brief = call("save_story_brief", {{"id", id}, {"brief", "Text"}});
  ASSERT_TRUE(brief && brief->ok) << brief->value;
  // Saving a brief has nothing to return, so success is a JSON null.
  EXPECT_TRUE(brief->value.is_null());

  const auto imported = call("import_external", {{"sourceSystem", "github"}, {"sourceId", "12"}});
  ASSERT_TRUE(imported && imported->ok) << imported->value;
  EXPECT_EQ(imported->value.at("sourceId"), "12");

  const auto followup = call("create_followup_task", {{"parentTaskId", id}, {"title", "Next"}});
  ASSERT_TRUE(followup);
  EXPECT_FALSE(followup->ok);
  // The task made above is still active, and only a completed one can be followed up. The refusal
  // arrives as the reply's value.
  EXPECT_EQ(followup->value, "ERR_FOLLOWUP_INVALID_PARENT:parent must be completed (was active)");
}

TEST_F(CreationCommandsTest, BadArgumentsAreRejectedAndOtherNamesLeftAlone) {
  const auto missing = call("create_task", nlohmann::json::object());
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok);
  EXPECT_EQ(missing->value,
            "invalid args `title` for command `create_task`: command create_task missing required key title");
  // The id is a number where text is expected, so the arguments are rejected before any task is
  // looked up.
  const auto wrong = call("link_issue", {{"id", 5}, {"system", "s"}, {"issueId", "1"}});
  ASSERT_TRUE(wrong);
  EXPECT_FALSE(wrong->ok);
  EXPECT_TRUE(task_ids().empty());
  // list_tasks is a name this dispatcher does not handle, so there is no reply, not even a failed
  // one.
  EXPECT_FALSE(call("list_tasks", nlohmann::json::object()));
}

}  // namespace
}  // namespace korvane::creation
