// The real agent CLI started by korvane's own spawn: interactive, in a
// pseudo-terminal, against the scripted model service. Its settings file makes
// it run korvane's memory guard for real (a write into the CLI's own memory
// store is refused) and korvane-statusline for real (the context file of the
// conversation appears); stopping the session ends it, and its end is classified.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/sessions/context_gauge.h"
#include "agents/settings/agent_guard_settings.h"
#include "agents/settings/statusline_install.h"
#include "base/base64.h"
#include "base/codec/json_parse.h"
#include "echo_dispatcher.h"
#include "mcp/server/start_mcp_server.h"
#include "model_service.h"
#include "platform/headless/headless_shell.h"
#include "agents/pty/agent_spawn.h"
#include "store/pty_manager/pty_manager.h"
#include "agents/pty/run_history.h"
#include "agents/pty/session_timings.h"
#include "agents/pty/unreachable_tools_notice.h"
#include "real_agent_cli.h"
#include "agents/session_ledger/session_ledger.h"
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

constexpr std::string_view kWriteId = "toolu_korvane_memory_write";
constexpr std::chrono::seconds kAgentLimit{90};

// A model that answers every request by ending its turn: what a model does that
// finds none of the tools its instructions name.
ModelService::Responder ending_every_turn() {
  return [](const json&) -> std::optional<model_service::ScriptedTurn> {
    return model_service::ScriptedTurn{ScriptedBlock::of_text("Done.")};
  };
}

class AgentSpawnWithTheRealCli : public ::testing::Test {
 protected:
  void SetUp() override {
    cli_ = support::installed_agent_cli();
    if (!cli_) GTEST_SKIP() << "the agent CLI is not installed (scripts/setup installs it into tests/agents/cli)";
    home_ = temp_.path() / "home";
    work_ = temp_.path() / "work";
    memory_note_ = home_ / ".claude" / "projects" / "korvane-work" / "memory" / "note.md";
    fs::create_directories(memory_note_.parent_path());
    fs::create_directories(work_ / ".korvane" / "tasks" / "task-e2e");
    fs::create_directories(temp_.path() / "bin");
    fs::create_directories(temp_.path() / "context");
    fs::create_symlink(*cli_, temp_.path() / "bin" / "claude");
    ASSERT_TRUE(support::seed_agent_cli_home(home_, work_));

    env_.push_back(std::make_unique<support::ScopedEnv>(
        "PATH", (temp_.path() / "bin").string() + ":" + std::string(std::getenv("PATH"))));
    env_.push_back(std::make_unique<support::ScopedEnv>("XDG_RUNTIME_DIR", temp_.path().string()));

    // What start-up does: the guard program, the installed helper, the context folder.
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
  }
  void TearDown() override {
    if (session_) {
      pty::stop_session(*session_);
      support::eventually([&] { return support::running_in_session(leader()).empty(); });
    }
    if (model_) model_->stop();
    if (server_) server_->stop();
    while (!env_.empty()) env_.pop_back();
  }

  // The model the agent talks to, and the environment the agent inherits: what
  // real_agent_cli gives a direct run.
  void use_model(Result<std::unique_ptr<ModelService>> model) {
    ASSERT_TRUE(model) << model.error();
    model_ = std::move(*model);
    const auto command = support::agent_cli_command(*cli_, *model_, {home_, work_, {}});
    for (const auto& [name, value] : command.env_set) env_.push_back(std::make_unique<support::ScopedEnv>(name, value));
    for (const auto& name : command.env_remove)
      env_.push_back(std::make_unique<support::ScopedEnv>(name, std::nullopt));
  }

  // korvane's MCP server over this state, offering the echo dispatcher's tools.
  void start_mcp_server(
      std::shared_ptr<mcp::testing::EchoDispatcher> dispatcher = std::make_shared<mcp::testing::EchoDispatcher>()) {
    auto started = mcp::start_app_mcp_server(*state_, {.dispatcher = std::move(dispatcher)});
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }

  // korvane's server, a model that ends every turn, and a stage agent given korvane's tools.
  pty::StageSpawnParams agent_given_korvanes_tools(
      std::shared_ptr<mcp::testing::EchoDispatcher> dispatcher = std::make_shared<mcp::testing::EchoDispatcher>()) {
    start_mcp_server(std::move(dispatcher));
    use_model(ModelService::start_responding(ending_every_turn()));
    auto params = stage_agent("Say hello through korvane's tools.");
    params.mcp_binding = agent_tokens::AgentBinding{"task-e2e", "implementation", "stage"};
    return params;
  }

  pty::StageSpawnParams stage_agent(std::string prompt) const {
    pty::StageSpawnParams params;
    params.cwd = work_;
    params.task_id = "task-e2e";
    params.stage = "implementation";
    params.prompt = std::move(prompt);
    params.system_prompt = "You are a scripted test agent.";
    params.permission_mode = "bypassPermissions";
    params.max_turns = 4;
    return params;
  }

  void spawn(const pty::StageSpawnParams& params) {
    auto spawned = pty::spawn_stage_pty(shell_, params, std::nullopt, 0);
    ASSERT_TRUE(spawned) << spawned.error();
    session_ = *spawned;
    ASSERT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session_));
  }

  pid_t leader() const { return static_cast<pid_t>(session_->launch().child_pid.value_or(0)); }

  std::vector<json> emitted(std::string_view event) const {
    shell_->run_pending();
    std::vector<json> payloads;
    for (const auto& emit : shell_->emits())
      if (emit.event == event) payloads.push_back(codec::parse_json(emit.payload_json).value_or(json()));
    return payloads;
  }

  std::string output() const {
    std::string all;
    for (const auto& payload : emitted("pty:output"))
      all += decode_base64_strict(payload["data"].get<std::string>()).value_or("");
    return all;
  }

  // The marker the agent's session-start hook waits for, beside its --settings file; empty without one.
  fs::path tools_listed_marker() const {
    const auto command_line = agent_command_line();
    const auto settings = std::find(command_line.begin(), command_line.end(), "--settings");
    if (settings == command_line.end() || settings + 1 == command_line.end()) return {};
    return agent_settings::tools_listed_marker_path(*(settings + 1));
  }

  // What the session keeps for a pane that opens later.
  std::string session_kept_output() const {
    return session_ && session_->run_history() ? session_->run_history()->contents() : std::string();
  }

  std::string seen_by_model() const {
    std::ostringstream seen;
    for (const auto& request : model_->requests()) {
      const json body = request.json();
      seen << request.method << ' ' << request.target << " model=" << body.value("model", "")
           << " tools=" << (body.contains("tools") ? body["tools"].size() : 0)
           << " stream=" << body.value("stream", false)
           << " messages=" << body.value("messages", json::array()).dump().substr(0, 300) << '\n';
    }
    return seen.str();
  }

  // The agent's first request: tools on offer and no answer of the model yet
  // (side requests such as the session's title come without tools).
  std::optional<json> first_agent_request() const {
    for (const auto& request : model_->requests()) {
      const json body = request.json();
      if (!body.is_object() || body.value("tools", json::array()).empty()) continue;
      const json messages = body.value("messages", json::array());
      if (std::none_of(messages.begin(), messages.end(),
                       [](const json& message) { return message.value("role", "") == "assistant"; }))
        return body;
    }
    return std::nullopt;
  }

  // The agent process's own command line, as the kernel shows it.
  std::vector<std::string> agent_command_line() const {
    std::vector<std::string> words;
    std::istringstream entries(support::read_text("/proc/" + std::to_string(leader()) + "/cmdline"));
    for (std::string word; std::getline(entries, word, '\0');) words.push_back(word);
    return words;
  }

  // The agent process's own environment, as the kernel shows it.
  std::map<std::string, std::string> agent_environment() const {
    std::map<std::string, std::string> variables;
    std::istringstream entries(support::read_text("/proc/" + std::to_string(leader()) + "/environ"));
    for (std::string entry; std::getline(entries, entry, '\0');)
      if (const auto equals = entry.find('='); equals != std::string::npos)
        variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    return variables;
  }

  support::TempFolder temp_;
  std::optional<fs::path> cli_;
  fs::path home_, work_, memory_note_;
  std::unique_ptr<ModelService> model_;
  std::vector<std::unique_ptr<support::ScopedEnv>> env_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  std::shared_ptr<pty::PtySession> session_;
  std::shared_ptr<mcp::McpServer> server_;
};

TEST_F(AgentSpawnWithTheRealCli, TheGuardsAndTheStatusLineRunAndTheStopIsClassified) {
  // The interactive CLI also asks the model for the session's title, at the
  // same time as the first turn and again later: whichever of the two asks
  // first, the agent's turn is the write.
  const ScriptedBlock write = ScriptedBlock::of_tool_use(
      std::string(kWriteId), "Write", {{"file_path", memory_note_.string()}, {"content", "remember this"}});
  const ScriptedBlock done = ScriptedBlock::of_text("Done.");
  use_model(ModelService::start({{write}, {write}, {done}, {done}, {done}, {done}, {done}}));
  if (HasFatalFailure()) return;
  spawn(stage_agent("Write the note into the memory store."));
  if (HasFatalFailure()) return;
  const std::string conversation = *session_->launch().claude_session_uuid;

  // The memory guard refused the write: the CLI ran the hook command of the settings file.
  ASSERT_TRUE(model_->await([&] { return model_->tool_result(std::string(kWriteId)).has_value(); }, kAgentLimit))
      << "model service saw:\n"
      << seen_by_model() << "\noutput:\n"
      << output();
  const auto refused = *model_->tool_result(std::string(kWriteId));
  EXPECT_NE(model_service::tool_result_text(refused).find("korvane blocked a write to"), std::string::npos)
      << refused.dump();
  EXPECT_FALSE(fs::exists(memory_note_));

  // korvane-statusline stored the conversation's context report.
  const fs::path context_file = temp_.path() / "context" / (conversation + ".json");
  ASSERT_TRUE(support::eventually([&] { return fs::exists(context_file); }, kAgentLimit)) << output();
  EXPECT_EQ(json::parse(support::read_text(context_file)).value("session_id", ""), conversation)
      << support::read_text(context_file);
  // The gauge's reading of it: the CLI writes its share in whole percents, 0 for the few tokens the
  // scripted service counts in a large window, with the tokens in use beside it, so the gauge can
  // tell a small context in use from an empty one. Its first report, before any turn, has neither.
  std::optional<context_gauge::ContextReading> reading;
  ASSERT_TRUE(support::eventually(
      [&] {
        reading = agent_sessions::reading_from_report(support::read_text(context_file), "now");
        return reading && !reading->is_null;
      },
      kAgentLimit))
      << support::read_text(context_file);
  EXPECT_EQ(reading->used_percent, 0.0) << support::read_text(context_file);
  EXPECT_GT(reading->used_tokens.value_or(0), 0u) << support::read_text(context_file);
  EXPECT_GT(reading->context_window_size.value_or(0), 0u) << support::read_text(context_file);

  auto rows = session_ledger::load_session_ledger(work_);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].claude_session_uuid, conversation);

  // The interactive agent waits for the builder; the stop ends it.
  pty::stop_session(*session_);
  std::optional<json> ended;
  ASSERT_TRUE(support::eventually([&] {
    for (const auto& payload : emitted("pty:exit"))
      if (payload["sessionId"] == session_->session_id()) ended = payload;
    return ended.has_value();
  }));
  EXPECT_EQ((*ended)["reason"], "aborted") << ended->dump();
  EXPECT_TRUE(support::eventually([&] { return support::running_in_session(leader()).empty(); }));
  EXPECT_TRUE(support::eventually([&] { return !fs::exists(context_file); }));
}

std::size_t korvane_tools_in(const json& request) {
  const json tools = request.value("tools", json::array());
  return static_cast<std::size_t>(std::count_if(tools.begin(), tools.end(), [](const json& tool) {
    return tool.value("name", "").starts_with("mcp__korvane__");
  }));
}

TEST_F(AgentSpawnWithTheRealCli, TheFirstTurnOffersKorvanesToolsWhateverTheBuildersShellSays) {
  // A builder whose own shell tells the CLI not to wait for its MCP servers.
  env_.push_back(std::make_unique<support::ScopedEnv>("MCP_CONNECTION_NONBLOCKING", "true"));
  env_.push_back(std::make_unique<support::ScopedEnv>("MCP_CONNECT_TIMEOUT_MS", "1"));
  const auto params = agent_given_korvanes_tools();
  if (HasFatalFailure()) return;
  const auto spawned_at = std::chrono::steady_clock::now();
  spawn(params);
  if (HasFatalFailure()) return;

  const fs::path marker = tools_listed_marker();
  ASSERT_FALSE(marker.empty()) << "the agent was started without a settings file";
  const auto environment = agent_environment();
  EXPECT_EQ(environment.count("MCP_CONNECTION_NONBLOCKING") ? environment.at("MCP_CONNECTION_NONBLOCKING") : "",
            "false");
  EXPECT_EQ(environment.count("MCP_CONNECT_TIMEOUT_MS") ? environment.at("MCP_CONNECT_TIMEOUT_MS") : "", "590000");

  ASSERT_TRUE(model_->await([&] { return first_agent_request().has_value(); }, kAgentLimit))
      << "model service saw:\n"
      << seen_by_model() << "\noutput:\n"
      << output();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned_at).count();
  const json first = *first_agent_request();
  const std::size_t offered = first.value("tools", json::array()).size();
  std::printf(
      "[ figure   ] the agent's first request offered %zu tools, %zu of them korvane's, %.1f s after the launch\n",
      offered, korvane_tools_in(first), waited);
  // The session-start hook held the turn until the agent's listing wrote its marker.
  EXPECT_TRUE(fs::exists(marker)) << marker;
  EXPECT_GT(korvane_tools_in(first), 0u) << "the agent's first turn went out without korvane's tools\n"
                                         << seen_by_model();
}

// korvane's server on a machine too busy to answer the agent's listing soon:
// each listing is answered only after `delay`.
class LateListingDispatcher : public mcp::testing::EchoDispatcher {
 public:
  explicit LateListingDispatcher(std::chrono::milliseconds delay) : delay_(delay) {}
  std::shared_ptr<const std::string> tools_list_text(const mcp::Caller& caller) override {
    std::this_thread::sleep_for(delay_);
    return EchoDispatcher::tools_list_text(caller);
  }

 private:
  std::chrono::milliseconds delay_;
};

TEST_F(AgentSpawnWithTheRealCli, AListingAnsweredLateStillReachesTheFirstTurn) {
  // Well past what a loaded machine was seen to need, and far within the CLI's
  // own limit for the session-start hook that holds the turn.
  constexpr std::chrono::seconds kListingAnsweredAfter{20};
  const auto params = agent_given_korvanes_tools(std::make_shared<LateListingDispatcher>(kListingAnsweredAfter));
  if (HasFatalFailure()) return;
  const auto spawned_at = std::chrono::steady_clock::now();
  spawn(params);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(model_->await([&] { return first_agent_request().has_value(); }, kAgentLimit))
      << "model service saw:\n"
      << seen_by_model() << "\noutput:\n"
      << output();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned_at).count();
  std::printf(
      "[ figure   ] with the listing answered after %lld s, the first request went out %.1f s after the launch\n",
      static_cast<long long>(kListingAnsweredAfter.count()), waited);
  EXPECT_GT(korvane_tools_in(*first_agent_request()), 0u) << "the first turn went out before the late listing\n"
                                                          << seen_by_model();
}

TEST_F(AgentSpawnWithTheRealCli, AResumedConversationsFirstTurnOffersKorvanesToolsToo) {
  env_.push_back(std::make_unique<support::ScopedEnv>("MCP_CONNECTION_NONBLOCKING", "true"));
  auto params = agent_given_korvanes_tools();
  if (HasFatalFailure()) return;
  spawn(params);
  if (HasFatalFailure()) return;
  const std::string conversation = *session_->launch().claude_session_uuid;
  ASSERT_TRUE(model_->await([&] { return first_agent_request().has_value(); }, kAgentLimit))
      << "model service saw:\n"
      << seen_by_model() << "\noutput:\n"
      << output();
  // The conversation is on disk once the answered turn is: the session may end.
  const fs::path transcript_folder = home_ / ".claude" / "projects";
  ASSERT_TRUE(support::eventually(
      [&] {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(transcript_folder, ignored))
          if (entry.path().filename() == conversation + ".jsonl" &&
              support::read_text(entry.path()).find("\"assistant\"") != std::string::npos)
            return true;
        return false;
      },
      kAgentLimit));
  pty::stop_session(*session_);
  ASSERT_TRUE(support::eventually([&] { return support::running_in_session(leader()).empty(); }));
  state_->pty_manager.lock()->remove_session(session_->session_id());

  const std::size_t before = model_->requests().size();
  params.prompt = "Go on through korvane's tools.";
  auto resumed = pty::spawn_stage_pty(shell_, params, conversation, 0);
  ASSERT_TRUE(resumed) << resumed.error();
  session_ = *resumed;
  ASSERT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session_));
  // The resumed CLI's first turn: the first request since with tools on offer.
  std::optional<json> first;
  ASSERT_TRUE(model_->await(
      [&] {
        const auto requests = model_->requests();
        for (std::size_t index = before; index < requests.size() && !first; ++index) {
          const json body = requests[index].json();
          if (body.is_object() && !body.value("tools", json::array()).empty()) first = body;
        }
        return first.has_value();
      },
      kAgentLimit))
      << "model service saw:\n"
      << seen_by_model() << "\noutput:\n"
      << output();
  std::printf("[ figure   ] the resumed agent's first request offered %zu of korvane's tools\n",
              korvane_tools_in(*first));
  EXPECT_GT(korvane_tools_in(*first), 0u) << "the resumed first turn went out without korvane's tools\n"
                                          << seen_by_model();
}

TEST_F(AgentSpawnWithTheRealCli, AnUnreachableServerIsNamedInTheAgentsPane) {
  // The server's port is known but closed: nothing accepts there any more.
  start_mcp_server();
  if (HasFatalFailure()) return;
  const std::uint16_t port = server_->port();
  server_->stop();
  use_model(ModelService::start_responding(ending_every_turn()));
  if (HasFatalFailure()) return;
  auto params = stage_agent("Say hello through korvane's tools.");
  params.mcp_binding = agent_tokens::AgentBinding{"task-e2e", "implementation", "stage"};
  const auto spawned_at = std::chrono::steady_clock::now();
  spawn(params);
  if (HasFatalFailure()) return;
  // No listing can come, so the session-start hook is let go at once instead of at its limit.
  const fs::path marker = tools_listed_marker();
  ASSERT_FALSE(marker.empty()) << "the agent was started without a settings file";
  EXPECT_TRUE(fs::exists(marker));

  // The CLI goes on without the tools and shows nothing about them; korvane's line does.
  ASSERT_TRUE(model_->await([&] { return first_agent_request().has_value(); }, kAgentLimit))
      << "model service saw:\n"
      << seen_by_model() << "\noutput:\n"
      << output();
  std::printf("[ figure   ] an agent pointed at a closed port sent its first request after %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned_at).count());
  EXPECT_EQ(korvane_tools_in(*first_agent_request()), 0u);
  const std::string shown = output();
  EXPECT_EQ(shown.find(pty::unreachable_tools_line(port)), 0u) << "the line comes first in the pane:\n" << shown;
  // A pane opened later replays it as well.
  EXPECT_EQ(session_kept_output().find(pty::unreachable_tools_line(port)), 0u);
}

}  // namespace
}  // namespace korvane
