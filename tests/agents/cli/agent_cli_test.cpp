// The real agent CLI reaches korvane's MCP server: `claude -p` runs against the
// scripted model service with the configuration file korvane writes, and the
// scripted tool call arrives at the dispatcher with the agent's binding (or is
// refused when the file holds a token the server never issued).
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/mcp_config/agent_mcp_config.h"
#include "mcp/rpc/dispatcher.h"
#include "mcp/rpc/empty_dispatcher.h"
#include "mcp/server/start_mcp_server.h"
#include "model_service.h"
#include "platform/dirs.h"
#include "real_agent_cli.h"
#include "store/state/state.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using model_service::ModelService;
using model_service::ScriptedBlock;

// Runs the installed agent CLI as a child process between korvane's MCP server and a scripted
// model service. The fixture starts both servers, the model's first turn asks for the note tool,
// and the recording dispatcher keeps the calls that reach it. One test follows such a call to the
// dispatcher and its answer back to the model; the other expects an error result and no recorded
// call. The tool use id links the scripted request to the result the model service receives.
constexpr std::string_view kToolUseId = "toolu_korvane_note_1";
constexpr std::string_view kNote = "the scripted model was here";

// One tool, "korvane_record_note", whose calls it keeps whole.
class RecordingDispatcher : public mcp::McpDispatcher {
 public:
  std::vector<mcp::McpToolDefinition> list_tools(const mcp::Caller&) override {
    // nlohmann reads a list of pairs that begin with strings as an object and other lists as
    // arrays, so the last entry becomes "required": ["note"].
    json schema = {{"type", "object"},
                   {"properties", {{"note", {{"type", "string"}, {"description", "The note to keep"}}}}},
                   {"required", {"note"}}};
    return {{"korvane_record_note", "Keeps a note for the task", std::move(schema), std::nullopt}};
  }
  void call_tool(mcp::ToolCall call, AsyncRuntime&, mcp::ToolDone done) override {
    // Copied out first, because the call is moved into the record before the answer is built.
    const std::string note = call.arguments.value("note", "");
    {
      // The lock ends with this block, so done runs without holding the mutex.
      std::lock_guard held(mutex_);
      calls_.push_back(std::move(call));
    }
    done(std::vector<mcp::McpContent>{mcp::McpContent::of_text("noted: " + note)});
  }
  std::vector<mcp::McpResource> list_resources() override { return {}; }
  Result<mcp::McpContent> read_resource(std::string_view uri, const mcp::Caller&) override {
    return fail("Unknown resource URI: " + std::string(uri));
  }

  std::vector<mcp::ToolCall> calls() const {
    // The copy is made under the lock, so a test can read it while further calls come in.
    std::lock_guard held(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<mcp::ToolCall> calls_;
};

class RealAgentCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cli_ = support::installed_agent_cli();
    if (!cli_) GTEST_SKIP() << "the agent CLI is not installed (scripts/setup installs it into tests/agents/cli)";
    home_ = temp_.path() / "home";
    work_ = temp_.path() / "work";
    fs::create_directories(home_);
    fs::create_directories(work_);
    config_folder_ = temp_.path() / "agent-config";
    ASSERT_TRUE(support::seed_agent_cli_home(home_, work_));

    mcp::ServerOptions options;
    options.dispatcher = dispatcher_;
    auto started = mcp::start_app_mcp_server(*state_, std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;

    // Each inner list is one model turn. The first ends in a tool use, so the CLI must send the
    // tool's result to get the second. The CLI prefixes MCP tools with mcp__ and the server name;
    // the dispatcher sees plain korvane_record_note.
    auto model = ModelService::start({
        {ScriptedBlock::of_text("I will keep the note."),
         ScriptedBlock::of_tool_use(std::string(kToolUseId), "mcp__korvane__korvane_record_note",
                                    {{"note", std::string(kNote)}})},
        {ScriptedBlock::of_text("The note is kept.")},
    });
    ASSERT_TRUE(model) << model.error();
    model_ = std::move(*model);
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, when either pointer can still be null.
    if (model_) model_->stop();
    if (server_) server_->stop();
  }

  // `claude -p` with the configuration file; its output for the failure messages.
  platform::ProcessResult run_agent(const fs::path& config_file) {
    // The strict flag limits the CLI to the servers in this file, bypassPermissions avoids a
    // permission question that nobody could answer, and the turn cap bounds a run that strays from
    // the script.
    support::AgentCliRun run{
        home_,
        work_,
        {"-p", "Keep a note for the task.", "--mcp-config", config_file.string(), "--strict-mcp-config",
         "--permission-mode", "bypassPermissions", "--max-turns", "4", "--output-format", "json"}};
    auto finished = platform::run_process(support::agent_cli_command(*cli_, *model_, run));
    // ASSERT works only in functions returning void, so a failed start is recorded here and an
    // empty result returned.
    EXPECT_TRUE(finished) << finished.error();
    return finished ? *finished : platform::ProcessResult{};
  }

  std::string seen_by_model() const {
    std::ostringstream seen;
    for (const auto& request : model_->requests()) seen << request.method << ' ' << request.target << '\n';
    return seen.str();
  }

  support::TempFolder temp_;
  std::optional<fs::path> cli_;
  fs::path home_, work_, config_folder_;
  // Shared with the server through its options, while this pointer keeps the concrete type whose
  // calls() the tests read.
  std::shared_ptr<RecordingDispatcher> dispatcher_ = std::make_shared<RecordingDispatcher>();
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<mcp::McpServer> server_;
  std::unique_ptr<ModelService> model_;
};

TEST_F(RealAgentCliTest, AScriptedToolCallReachesTheDispatcherWithTheAgentsBinding) {
  const auto config =
      agent_mcp_config::prepare_agent_mcp_config(*state_, {"task-12", "implementation", "stage"}, config_folder_);
  ASSERT_TRUE(config) << config.error();

  const auto finished = run_agent(config->file);
  ASSERT_TRUE(finished.success()) << "exit " << finished.exit_code << "\nstdout: " << finished.out
                                  << "\nstderr: " << finished.err << "\nmodel service saw:\n"
                                  << seen_by_model();

  const auto calls = dispatcher_->calls();
  ASSERT_EQ(calls.size(), 1u) << seen_by_model();
  EXPECT_EQ(calls[0].name, "korvane_record_note");
  // The outer parentheses keep the preprocessor from splitting the braces at their comma into an
  // extra macro argument.
  EXPECT_EQ(calls[0].arguments, (json{{"note", std::string(kNote)}}));
  // The tool arguments hold only the note, so the identity checked from here on must come from the
  // binding given when the configuration was prepared.
  EXPECT_TRUE(calls[0].caller.is_agent);
  EXPECT_EQ(calls[0].caller.stage, "implementation");
  ASSERT_EQ(calls[0].caller.access.access, mcp::Access::agent);
  // Stops the test before the lines below dereference an empty agent.
  ASSERT_TRUE(calls[0].caller.access.agent);
  EXPECT_EQ(calls[0].caller.access.agent->task_id, "task-12");
  EXPECT_EQ(calls[0].caller.access.agent->stage, "implementation");
  EXPECT_EQ(calls[0].caller.access.agent->role, "stage");

  const auto result = model_->tool_result(std::string(kToolUseId));
  ASSERT_TRUE(result) << seen_by_model();
  // A result without is_error counts as a success, hence the default of false.
  EXPECT_FALSE(result->value("is_error", false)) << result->dump();
  EXPECT_EQ(model_service::tool_result_text(*result), "noted: " + std::string(kNote));
  EXPECT_EQ(model_->turns_taken(), 2u);
  EXPECT_NE(json::parse(finished.out).value("result", ""), "") << finished.out;

  ASSERT_TRUE(agent_mcp_config::release_agent_mcp_config(*state_, *config));
}

TEST_F(RealAgentCliTest, AConfigurationWithAWrongTokenIsRefused) {
  // Uses the running server's real port, so the request reaches it and the token is what gets
  // refused.
  const auto file = agent_mcp_config::write_mcp_config_file(
      config_folder_, records::build_mcp_server_entry(server_->port(), "implementation", std::string(64, '0')));
  ASSERT_TRUE(file) << file.error();

  const auto finished = run_agent(*file);
  // Asks for an exit but not for success: the refusal reaches the model as a tool result, whatever
  // exit code the CLI then chooses.
  ASSERT_TRUE(finished.exited()) << "stderr: " << finished.err << "\nmodel service saw:\n" << seen_by_model();

  // An empty record could also mean that the agent never tried; the error result below shows that
  // the call was made and refused.
  EXPECT_TRUE(dispatcher_->calls().empty());
  const auto result = model_->tool_result(std::string(kToolUseId));
  ASSERT_TRUE(result) << "stdout: " << finished.out << "\nmodel service saw:\n" << seen_by_model();
  EXPECT_TRUE(result->value("is_error", false)) << result->dump();
  EXPECT_NE(model_service::tool_result_text(*result).find("Authentication required for this tool"), std::string::npos)
      << result->dump();
}

}  // namespace
}  // namespace korvane
