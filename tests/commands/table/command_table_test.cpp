// The command table reaches every area: a command of each answers (here with the error
// of having no open project), and an unknown name stays unanswered for the shell.
#include "commands/table/command_table.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"

namespace korvane::commands {
namespace {

TEST(CommandTable, EveryAreaAnswersItsCommands) {
  auto state = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  platform::AppHandlePtr app = shell;
  const std::pair<const char*, const char*> calls[] = {
      {"read_task", R"({"id":"t1"})"},
      {"update_stage", R"({"taskId":"t1","stage":"design"})"},
      {"advance_phase", R"({"taskId":"t1"})"},
      {"create_task", R"({"title":"x"})"},
      {"cancel_task", R"({"taskId":"t1","reason":"r"})"},
      {"list_discussions", R"({"taskId":"t1"})"},
      {"get_worktree_staleness", R"({"id":"t1"})"},
      {"list_pull_request_queue", "{}"},
      {"start_run_terminal", R"({"taskId":"t1","command":"make run"})"},
      {"read_config", "{}"},
      {"get_setup_summary", "{}"},
      {"get_recent_projects", "{}"},
  };
  for (const auto& [name, args] : calls) {
    auto [handled, ok, json] = support::call_command(dispatch_any_command, app, name, args);
    ASSERT_TRUE(handled) << name;
    if (std::string_view(name) != "get_recent_projects") {
      EXPECT_FALSE(ok) << name << " " << json;
    }
  }
  platform::InvokeRequest unknown{"no_such_command", "{}"};
  platform::InvokeReply never = [](bool, std::string) { ADD_FAILURE() << "answered"; };
  EXPECT_FALSE(dispatch_any_command(app, unknown, never));
  shell->wait_for_workers();
}

}  // namespace
}  // namespace korvane::commands
