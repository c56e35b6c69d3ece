// What the real agent CLI shows in its terminal in print mode, started as korvane
// starts its background agents (`-p`, the default text output, korvane's MCP
// server, settings and hooks, in a pseudo-terminal): a run of several model
// turns, each answer held back for a while, shows nothing until the CLI ends,
// and then only the model's last text (none of the texts beside its tool calls). A monitor can therefore never judge a
// healthy print-mode agent by the age of its terminal output.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/settings/agent_guard_settings.h"
#include "agents/settings/statusline_install.h"
#include "base/base64.h"
#include "base/codec/json_parse.h"
#include "mcp/rpc/dispatcher.h"
#include "mcp/server/start_mcp_server.h"
#include "model_service.h"
#include "platform/headless/headless_shell.h"
#include "agents/pty/agent_spawn.h"
#include "store/pty_manager/pty_manager.h"
#include "real_agent_cli.h"
#include "store/state/state.h"
#include "store/app_services/services.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using model_service::ModelService;
using model_service::ScriptedBlock;
using model_service::ScriptedTurn;

constexpr std::chrono::seconds kPrintAgentLimit{120};
// How long each held answer waits once its request is in: long enough for a
// spinner, a progress line or a partial answer to show if the CLI had any.
constexpr std::chrono::seconds kHeldAnswer{4};

// korvane's side of the run: one tool that notes the agent's progress.
class ProgressNoteDispatcher : public mcp::McpDispatcher {
 public:
  std::vector<mcp::McpToolDefinition> list_tools(const mcp::Caller&) override {
    return {{"korvane_note_progress",
             "Notes how far the agent has come",
             {{"type", "object"}, {"properties", {{"note", {{"type", "string"}}}}}},
             mcp::McpToolAnnotations{true}}};
  }
  void call_tool(mcp::ToolCall call, AsyncRuntime&, mcp::ToolDone done) override {
    if (call.name != "korvane_note_progress") return done(fail("Unknown tool: " + call.name));
    done(std::vector<mcp::McpContent>{mcp::McpContent::of_text("noted")});
  }
  std::vector<mcp::McpResource> list_resources() override { return {}; }
  Result<mcp::McpContent> read_resource(std::string_view uri, const mcp::Caller&) override {
    return fail("Unknown resource URI: " + std::string(uri));
  }
};

// The model of the run: a Read, then (held) a call of korvane's progress tool over MCP,
// each beside a short text, then (held) a last text. Each held answer waits until the test lets it go,
// so the test looks at the terminal while the CLI is waiting for its model.
class HeldTurnsModel {
 public:
  // The text beside each tool call, and the one of the last answer.
  static constexpr std::string_view kEarlierText = "Working on it, one tool at a time.";
  static constexpr std::string_view kLastText = "Print-mode run finished.";

  ModelService::Responder responder(fs::path readable) {
    return [this, readable = std::move(readable)](const json& body) -> std::optional<ScriptedTurn> {
      // Side requests come without tools.
      if (body.value("tools", json::array()).empty()) return ScriptedTurn{ScriptedBlock::of_text("Print run")};
      std::size_t answered = 0;
      for (const auto& message : body.value("messages", json::array()))
        answered += message.value("role", "") == "assistant";
      if (answered > 0) hold(answered);
      if (answered == 0)
        return ScriptedTurn{ScriptedBlock::of_text(std::string(kEarlierText)),
                            ScriptedBlock::of_tool_use("toolu_print_read", "Read", {{"file_path", readable.string()}})};
      if (answered == 1)
        return ScriptedTurn{ScriptedBlock::of_text(std::string(kEarlierText)),
                            ScriptedBlock::of_tool_use("toolu_print_note", "mcp__korvane__korvane_note_progress",
                                                       {{"note", "still working"}})};
      return ScriptedTurn{ScriptedBlock::of_text(std::string(kLastText))};
    };
  }

  // Whether the request for answer `turn` has come in and waits.
  bool waiting_for(std::size_t turn) const {
    std::lock_guard held(mutex_);
    return waiting_ == turn;
  }
  void release(std::size_t turn) {
    {
      std::lock_guard held(mutex_);
      released_ = std::max(released_, turn);
    }
    changed_.notify_all();
  }
  // Lets every held answer go, so that a failing test never leaves the service waiting.
  void release_all() { release(SIZE_MAX); }

 private:
  void hold(std::size_t turn) {
    std::unique_lock held(mutex_);
    waiting_ = turn;
    changed_.wait_for(held, kPrintAgentLimit, [&] { return released_ >= turn; });
    waiting_ = 0;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t waiting_ = 0;
  std::size_t released_ = 0;
};

class PrintModeWithTheRealCli : public ::testing::Test {
 protected:
  void SetUp() override {
    cli_ = support::installed_agent_cli();
    if (!cli_) GTEST_SKIP() << "the agent CLI is not installed (scripts/setup installs it into tests/agents/cli)";
    home_ = temp_.path() / "home";
    work_ = temp_.path() / "work";
    fs::create_directories(home_);
    fs::create_directories(work_ / ".korvane");
    fs::create_directories(temp_.path() / "bin");
    fs::create_directories(temp_.path() / "context");
    fs::create_symlink(*cli_, temp_.path() / "bin" / "claude");
    support::write_text(work_ / "notes.txt", "a file for the agent to read\n");
    ASSERT_TRUE(support::seed_agent_cli_home(home_, work_));
    scoped("PATH", (temp_.path() / "bin").string() + ":" + std::string(std::getenv("PATH")));
    scoped("XDG_RUNTIME_DIR", temp_.path().string());

    const fs::path korvane = fs::path(support::build_bin_dir()) / "korvane";
    auto helper = agent_settings::install_statusline_helper_into(temp_.path() / "data", korvane);
    ASSERT_TRUE(helper) << helper.error();
    state_ = state::AppState::create();
    const auto installed = state_->services()->installed;
    installed->guard_executable.set(korvane);
    installed->statusline_helper.set(*helper);
    installed->context_drop_dir.set(temp_.path() / "context");
    ASSERT_TRUE(state_->set_repo_path(work_));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);

    auto server = mcp::start_app_mcp_server(*state_, {.dispatcher = std::make_shared<ProgressNoteDispatcher>()});
    ASSERT_TRUE(server) << server.error();
    server_ = *server;
    auto model = ModelService::start_responding(model_turns_.responder(work_ / "notes.txt"));
    ASSERT_TRUE(model) << model.error();
    model_ = std::move(*model);
    const auto command = support::agent_cli_command(*cli_, *model_, {home_, work_, {}});
    for (const auto& [name, value] : command.env_set) scoped(name, value);
    for (const auto& name : command.env_remove) scoped(name, std::nullopt);
  }
  void TearDown() override {
    model_turns_.release_all();
    if (session_) {
      pty::stop_session(*session_);
      support::eventually([&] { return support::running_in_session(leader()).empty(); });
    }
    if (model_) model_->stop();
    if (server_) server_->stop();
    while (!env_.empty()) env_.pop_back();
  }

  void scoped(std::string name, std::optional<std::string> value) {
    env_.push_back(std::make_unique<support::ScopedEnv>(std::move(name), std::move(value)));
  }

  // A background agent as the extraction runs start one.
  pty::StageSpawnParams background_agent() const {
    pty::StageSpawnParams params;
    params.cwd = work_;
    params.task_id = "print-mode-run";
    params.stage = "print-mode-run";
    params.prompt = "Read notes.txt, then note through korvane's progress tool that you are still working.";
    params.system_prompt = "You are a scripted test agent.";
    params.permission_mode = "bypassPermissions";
    params.max_turns = 200;
    params.mcp_binding = agent_tokens::AgentBinding{"print-mode-run", "print-mode-run", "print-mode-run"};
    params.print_mode = true;
    params.model = "sonnet";
    params.effort = "medium";
    params.exclude_dynamic_sections = true;
    return params;
  }

  pid_t leader() const { return static_cast<pid_t>(session_->launch().child_pid.value_or(0)); }

  std::vector<json> emitted(std::string_view event) const {
    shell_->run_pending();
    std::vector<json> payloads;
    for (const auto& emit : shell_->emits())
      if (emit.event == event) payloads.push_back(codec::parse_json(emit.payload_json).value_or(json()));
    return payloads;
  }
  // Everything the terminal showed so far.
  std::string shown() const {
    std::string all;
    for (const auto& payload : emitted("pty:output"))
      all += decode_base64_strict(payload.value("data", "")).value_or("");
    return all;
  }
  std::optional<json> exit_event() const {
    for (const auto& payload : emitted("pty:exit"))
      if (payload.value("sessionId", "") == session_->session_id()) return payload;
    return std::nullopt;
  }
  // Waits for the held answer `turn`, lets `kHeldAnswer` pass and returns what the terminal showed meanwhile.
  std::string shown_while_holding(std::size_t turn) {
    EXPECT_TRUE(support::eventually([&] { return model_turns_.waiting_for(turn); }, kPrintAgentLimit))
        << "the request for answer " << turn << " never came; the terminal showed: " << json(shown()).dump();
    std::this_thread::sleep_for(kHeldAnswer);
    EXPECT_TRUE(support::is_running(leader())) << "the CLI ended while its model was still answering";
    return shown();
  }

  support::TempFolder temp_;
  std::optional<fs::path> cli_;
  fs::path home_, work_;
  HeldTurnsModel model_turns_;
  std::unique_ptr<ModelService> model_;
  std::vector<std::unique_ptr<support::ScopedEnv>> env_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  std::shared_ptr<mcp::McpServer> server_;
  std::shared_ptr<pty::PtySession> session_;
};

TEST_F(PrintModeWithTheRealCli, ShowsNothingUntilItEndsAndThenOnlyTheLastText) {
  auto spawned = pty::spawn_stage_pty(shell_, background_agent(), std::nullopt, 0);
  ASSERT_TRUE(spawned) << spawned.error();
  session_ = *spawned;
  ASSERT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session_));

  // After the Read came back, and after the MCP call came back: each time the
  // CLI waits several seconds for its model, with its tool calls done, and shows
  // nothing. (The model service is not asked anything while an answer is held:
  // it answers one request at a time.)
  const std::string after_read = shown_while_holding(1);
  EXPECT_EQ(after_read, "") << "bytes shown before the end, after a tool call: " << json(after_read).dump();
  model_turns_.release(1);
  const std::string after_note = shown_while_holding(2);
  EXPECT_EQ(after_note, "") << "bytes shown before the end, after an MCP call: " << json(after_note).dump();
  model_turns_.release(2);

  // The end: the last text, and nothing else that a reader would call progress.
  ASSERT_TRUE(support::eventually([&] { return exit_event().has_value(); }, kPrintAgentLimit))
      << "the CLI did not end; it showed: " << json(shown()).dump();
  EXPECT_EQ(exit_event()->value("exitCode", -1), 0) << exit_event()->dump();
  EXPECT_TRUE(model_->tool_result("toolu_print_read").has_value());
  const auto noted = model_->tool_result("toolu_print_note");
  ASSERT_TRUE(noted.has_value());
  EXPECT_EQ(model_service::tool_result_text(*noted), "noted") << noted->dump();
  const std::string at_the_end = shown();
  std::printf("[ observed ] print mode showed %zu bytes, all at its end: %s\n", at_the_end.size(),
              json(at_the_end).dump().c_str());
  // The texts beside the tool calls never show: only the last answer, as one line.
  EXPECT_EQ(at_the_end, std::string(HeldTurnsModel::kLastText) + "\r\n") << json(at_the_end).dump();
}

}  // namespace
}  // namespace korvane
