// One stage launch with the real agent CLI against the scripted model service:
// the scope agent starts in the task's new worktree, reaches korvane's MCP
// server with the configuration the launch handed it, and its
// korvane_update_scope call changes task.md on disk.
#include <gtest/gtest.h>

#include <sstream>

#include "agents/settings/agent_guard_settings.h"
#include "base/base64.h"
#include "base/codec/json_parse.h"
#include "launch_fixture.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "model_service.h"
#include "real_agent_cli.h"

namespace korvane::agent_launch::testing {
namespace {

using model_service::ModelService;
using model_service::ScriptedBlock;

// The scripted tool call carries this id and the test looks the result up by it, so both sides
// must use this one constant.
constexpr std::string_view kScopeCallId = "toolu_korvane_update_scope";
const std::string kFraming =
    "## What We're Building\nA login form.\n\n## Expected Outcome\n- builders sign in\n\n## Out of Scope\nSSO.\n";

// SetUp prepares everything launch() will need: the real CLI linked as `claude` under the
// fixture's root, a seeded home, the scripted model, the environment from agent_cli_command, and a
// running MCP server. The test body then only has to launch and wait. Without an installed CLI the
// test is skipped, not failed.
class StageLaunchWithTheRealCli : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // setup would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    cli_ = support::installed_agent_cli();
    if (!cli_) GTEST_SKIP() << "the agent CLI is not installed (scripts/setup installs it into tests/agents/cli)";
    const fs::path korvane = fs::path(support::build_bin_dir()) / "korvane";
    state_->services()->installed->guard_executable.set(korvane);

    // create_symlink fails when the name is taken, so the entry at that path goes first; remove
    // does nothing if there is none.
    fs::remove(root_ / "bin" / "claude");
    fs::create_symlink(*cli_, root_ / "bin" / "claude");
    const fs::path home = root_ / "cli-home";
    fs::create_directories(home);
    // The home is seeded for a worktree that the launch has yet to create, so this path must match
    // the one the test expects in worktree_path.
    ASSERT_TRUE(support::seed_agent_cli_home(home, repo_ / ".korvane-worktrees" / std::string(kTask)));

    // The interactive CLI also asks the model for a title, alongside the first
    // turn: whichever asks first, the agent's turn is the tool call.
    const ScriptedBlock update =
        ScriptedBlock::of_tool_use(std::string(kScopeCallId), "mcp__korvane__korvane_update_scope",
                                   {{"task_id", kTask},
                                    {"content", kFraming},
                                    {"change_summary", "first pass"},
                                    {"revision", 1},
                                    {"total_phases", 2}});
    const ScriptedBlock done = ScriptedBlock::of_text("Done.");
    auto model = ModelService::start({{update}, {update}, {done}, {done}, {done}, {done}, {done}});
    ASSERT_TRUE(model) << model.error();
    model_ = std::move(*model);
    const auto command = support::agent_cli_command(*cli_, *model_, {home, repo_, {}});
    // Only the environment of this command is used, not its arguments: the launch builds the
    // command line itself. PATH keeps its current value.
    for (const auto& [name, value] : command.env_set)
      if (name != "PATH") env(name, value);
    for (const auto& name : command.env_remove) env(name, std::nullopt);

    mcp::ServerOptions options;
    options.dispatcher = mcp::app_mcp_dispatcher(app_);
    // The server has to run before the launch, because a launch without one starts the agent with
    // no --mcp-config.
    auto server = mcp::start_app_mcp_server(*state_, std::move(options));
    ASSERT_TRUE(server) << server.error();
    server_ = *server;
  }
  // GoogleTest calls TearDown after a skipped or failed SetUp too, so either pointer may still be
  // null. The base teardown runs while both servers are still up.
  void TearDown() override {
    LaunchTest::TearDown();
    if (server_) server_->stop();
    if (model_) model_->stop();
  }

  // Decoded terminal output for the failure message; a chunk that is not valid base64 adds
  // nothing.
  std::string output() const {
    std::string all;
    for (const auto& payload : emitted("pty:output"))
      all += decode_base64_strict(payload["data"].get<std::string>()).value_or("");
    return all;
  }

  std::optional<fs::path> cli_;
  std::unique_ptr<ModelService> model_;
  std::shared_ptr<mcp::McpServer> server_;
};

TEST_F(StageLaunchWithTheRealCli, TheScopeAgentWritesTheScopeThroughKorvanesTool) {
  write_state(task_state("scope"));
  support::write_text(folder_ / "task.md",
                      "---\nkorvane:\n  id: " + std::string(kTask) +
                          "\n  type: task\n  status: active\n  stage: scope\n  phase: 0\n  total_phases: 0\n"
                          "  priority: normal\n  source: null\n  mode: null\n  created_by: null\n  assignee: null\n"
                          "---\n\n## Story Brief\nBuilders cannot sign in.\n");

  auto started = launch("scope");
  ASSERT_TRUE(started) << started.error();
  // The launch does not wait for the agent's tool call. The result reaches the model service only
  // when the CLI sends it back, so its arrival proves the round trip and makes the dereference
  // below valid.
  ASSERT_TRUE(model_->await([&] { return model_->tool_result(std::string(kScopeCallId)).has_value(); },
                            std::chrono::seconds(90)))
      << output();
  const auto result = *model_->tool_result(std::string(kScopeCallId));
  // A result without is_error counts as a success.
  EXPECT_FALSE(result.value("is_error", false)) << result.dump();
  EXPECT_NE(model_service::tool_result_text(result).find("Scope updated"), std::string::npos) << result.dump();

  const std::string document = support::read_text(folder_ / "task.md");
  EXPECT_NE(document.find("## Story Brief\nBuilders cannot sign in."), std::string::npos) << document;
  EXPECT_NE(document.find(kFraming), std::string::npos) << document;
  const auto written = disk_state();
  // 2 is the total_phases argument of the scripted call, read back from the task's state and not
  // from task.md.
  EXPECT_EQ(written.total_phases, 2u);
  EXPECT_EQ(written.worktree_path, (repo_ / ".korvane-worktrees" / std::string(kTask)).string());
  // The tool call logs the first event and the launch the second; only their presence is checked,
  // not their order.
  const auto types = event_types(written);
  EXPECT_NE(std::find(types.begin(), types.end(), "scope_update"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "stage_agent_started"), types.end());
}

}  // namespace
}  // namespace korvane::agent_launch::testing
