// The road's world: a real repository with an identity, a few source files and
// a bare origin; korvane's back end over it with the headless shell, the real
// launcher and MCP server; the real agent CLI on PATH, in a seeded home,
// pointed at the scripted model service.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/launch/real_agent_launcher.h"
#include "agents/settings/agent_guard_settings.h"
#include "agents/settings/statusline_install.h"
#include "base/base64.h"
#include "platform/process_values/process_values.h"
#include "commands/table/command_table.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "model_service.h"
#include "platform/headless/headless_shell.h"
#include "agents/pty/pty_session.h"
#include "real_agent_cli.h"
#include "road_timings.h"
#include "records/task_state/state_json.h"
#include "stage_responder.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/command_call.h"
#include "support/recording_telemetry.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "git/worktree/git_fixture.h"
#include "support/test_services.h"

namespace korvane::main_road::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Every wait of the road; generous, since an agent's turn on a loaded machine
// can take minutes. A limit only keeps a broken road from hanging.
struct RoadTimeLimits {
  std::chrono::milliseconds agent_turns = std::chrono::minutes(4);
  std::chrono::milliseconds agent_exit = std::chrono::minutes(1);
};

class MainRoadTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    // A project korvane has never seen: the repository fixture's .korvane/ goes.
    git({"rm", "-r", "-q", "--", ".korvane"});
    write("src/main.txt", "print greeting\n");
    commit_all("a project without korvane");
    make_origin();

    cli_ = support::installed_agent_cli();
    if (!cli_) {
      // CI installs the CLI: there, a road not walked is a failure, never a quiet skip.
      const char* ci = std::getenv("KORVANE_CI");
      if (ci != nullptr && std::string_view(ci) == "1")
        FAIL() << "the agent CLI is not installed (scripts/setup installs it into tests/agents/cli), and KORVANE_CI=1 "
                  "forbids skipping the main road";
      GTEST_SKIP() << "the agent CLI is not installed (scripts/setup installs it into tests/agents/cli)";
    }
    const fs::path korvane = fs::path(support::build_bin_dir()) / "korvane";
    // What start-up does for the context gauge: the status-line helper, and the
    // context folder the project's watcher will watch (below XDG_DATA_HOME, set next).
    auto helper = agent_settings::install_statusline_helper_into(root_ / "data" / "korvane", korvane);
    ASSERT_TRUE(helper) << helper.error();
    fs::create_directories(context_folder());

    fs::create_directories(root_ / "bin");
    fs::create_symlink(*cli_, root_ / "bin" / "claude");
    home_ = root_ / "home";
    fs::create_directories(home_);
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    // The gh stand-in answers from a folder the road fills once it knows the task.
    fs::create_directories(gh_answers());
    env("KORVANE_FAKE_GH_DIR", gh_answers().string());
    env("PATH", (root_ / "bin").string() + ":" + support::source_dir() + "/tests/tools/fake-gh:" + std::getenv("PATH"));
    env("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    env("XDG_DATA_HOME", (root_ / "data").string());
    // The guards' logs and the sessions' settings live below TMPDIR: inside this test's folder.
    fs::create_directories(root_ / "tmp");
    env("TMPDIR", (root_ / "tmp").string());

    auto scripts = load_stage_scripts(fs::path(support::source_dir()) / "tests" / "main_road" / "scripts");
    ASSERT_TRUE(scripts) << scripts.error();
    auto model = model_service::ModelService::start_responding(
        timings_.watching(stage_responder(std::move(*scripts), worktrees(), home_, first_turns_)));
    ASSERT_TRUE(model) << model.error();
    model_ = std::move(*model);
    const auto command = support::agent_cli_command(*cli_, *model_, {home_, repo_, {}});
    for (const auto& [name, value] : command.env_set)
      if (name != "PATH") env(name, value);
    for (const auto& name : command.env_remove) env(name, std::nullopt);

    state_ = state::AppState::create();
    const auto installed = state_->services()->installed;
    installed->guard_executable.set(korvane);
    installed->statusline_helper.set(*helper);
    installed->context_drop_dir.set(context_folder());
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    app_ = shell_;
    telemetry_ = std::make_shared<support::RecordingTelemetry>(root_ / "user");
    *state_->telemetry.lock() = telemetry_;
    support::use_launcher(*state_, agent_launch::real_agent_launcher());
  }

  void TearDown() override {
    if (state_) {
      std::vector<std::shared_ptr<pty::PtySession>> all;
      {
        auto manager = state_->pty_manager.lock();
        for (const auto& [id, session] : manager->sessions()) all.push_back(session);
      }
      for (const auto& session : all) pty::stop_session(*session);
      EXPECT_TRUE(state_->services()->monitors->stop_and_join(std::chrono::seconds(60))) << "a monitor never ended";
      // While the server still runs, so a waiting call gets its closed answer.
      state_->close_pending_requests();
    }
    if (server_) server_->stop();
    if (model_) model_->stop();
    while (!env_.empty()) env_.pop_back();
    GitRepoTest::TearDown();
  }

  void env(std::string name, std::optional<std::string> value) {
    env_.push_back(std::make_unique<support::ScopedEnv>(std::move(name), std::move(value)));
  }

  // korvane's MCP server over the opened project, with the application's tools.
  void start_mcp_server() {
    mcp::ServerOptions options;
    options.dispatcher = mcp::app_mcp_dispatcher(app_);
    auto server = mcp::start_app_mcp_server(*state_, std::move(options));
    ASSERT_TRUE(server) << server.error();
    server_ = *server;
  }

  support::CommandAnswer call(const std::string& name, const json& args = json::object()) {
    return support::call_command(commands::dispatch_any_command, app_, name, args.dump());
  }
  // A command that must succeed; its reply.
  json ok(const std::string& name, const json& args = json::object()) {
    auto answer = call(name, args);
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_TRUE(answer.ok) << name << " answered " << answer.json;
    return answer.ok ? answer.value() : json();
  }

  fs::path context_folder() const { return root_ / "data" / "korvane" / "context"; }
  fs::path gh_answers() const { return root_ / "gh"; }
  // Every gh call korvane made so far, one line each (see tests/tools/fake-gh/gh).
  std::string gh_calls() const {
    std::error_code error;
    return fs::exists(gh_answers() / "calls.log", error) ? support::read_text(gh_answers() / "calls.log") : "";
  }
  fs::path worktrees() const { return repo_ / ".korvane-worktrees"; }
  fs::path task_folder(const std::string& id) const { return repo_ / ".korvane" / "tasks" / id; }
  records::StateJson task_state(const std::string& id) const {
    auto read = records::deserialize_state_json(support::read_text(task_folder(id) / "state.json"));
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    return read.value_or(records::StateJson{});
  }
  static std::optional<records::StageStatus> stage_status(const records::StateJson& state, std::string_view stage) {
    if (!state.stages) return std::nullopt;
    const auto found = state.stages->find(stage);
    if (found == state.stages->end()) return std::nullopt;
    return found->second.status;
  }
  static std::vector<std::string> event_types(const records::StateJson& state) {
    std::vector<std::string> types;
    for (const auto& event : state.events) types.push_back(event.value("type", ""));
    return types;
  }
  static bool has_event(const records::StateJson& state, std::string_view type) {
    const auto types = event_types(state);
    return std::find(types.begin(), types.end(), type) != types.end();
  }

  std::vector<json> emitted(std::string_view event) const {
    shell_->run_pending();
    std::vector<json> payloads;
    for (const auto& emit : shell_->emits())
      if (emit.event == event) payloads.push_back(codec::parse_json(emit.payload_json).value_or(json()));
    return payloads;
  }
  std::vector<std::string> emitted_names() const {
    shell_->run_pending();
    std::vector<std::string> names;
    for (const auto& emit : shell_->emits()) names.push_back(emit.event);
    return names;
  }
  // What every agent terminal printed so far.
  std::string terminal_output() const {
    std::string all;
    for (const auto& payload : emitted("pty:output"))
      all += decode_base64_strict(payload.value("data", "")).value_or("");
    return all;
  }

  // The scripted call's result, once the CLI sent it back; none after the limit,
  // or at once when an agent's first turn went out without korvane's tools (its
  // model then ends the turn, and the road cannot go on).
  std::optional<json> call_result(std::string_view script, std::size_t turn, const std::string& task_id) {
    const std::string id = scripted_call_id(script, turn, task_id);
    model_->await([&] { return model_->tool_result(id).has_value() || !first_turns_->lacking().empty(); },
                  limits_.agent_turns);
    return model_->tool_result(id);
  }
  // The call's result, which must have come back without an error; its text.
  std::string expect_call_succeeded(std::string_view script, std::size_t turn, const std::string& task_id) {
    auto result = call_result(script, turn, task_id);
    if (!result) {
      ADD_FAILURE() << script << " turn " << turn << " never came back\n" << first_turns_->lacking() << requests_seen();
      return "";
    }
    EXPECT_FALSE(result->value("is_error", false)) << script << " turn " << turn << ": " << result->dump();
    return model_service::tool_result_text(*result);
  }

  // Turns first..last of an implementer script that, as its second turn, tries a write into
  // the agent CLI's own memory folder: that turn is refused by the guard, every other one succeeds.
  void expect_turns(std::string_view script, std::size_t first, std::size_t last, const std::string& task_id) {
    constexpr std::size_t refused_turn = 1;
    for (std::size_t turn = first; turn <= last; ++turn) {
      if (turn != refused_turn) {
        expect_call_succeeded(script, turn, task_id);
        continue;
      }
      const auto refused = call_result(script, turn, task_id);
      if (!refused) {
        ADD_FAILURE() << script << " turn " << turn << " never came back\n"
                      << first_turns_->lacking() << requests_seen();
        continue;
      }
      EXPECT_TRUE(refused->value("is_error", false))
          << script << ": the memory write went through: " << refused->dump();
    }
  }

  // The memory guard's refusals logged for one task.
  std::size_t memory_guard_refusals(const std::string& task_id) const {
    std::size_t lines = 0;
    for (const auto& file : guard_log_files()) {
      if (file.parent_path().filename() != task_id ||
          file.parent_path().parent_path().filename() != "korvane-memory-guard")
        continue;
      const std::string text = support::read_text(file);
      lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    return lines;
  }

  // Each request the model service saw, in short: its tools and last message.
  std::string requests_seen() const {
    std::string all;
    for (const auto& request : model_->requests()) {
      const json body = request.json();
      const json messages = body.value("messages", json::array());
      all += request.target + " with " + std::to_string(body.value("tools", json::array()).size()) + " tools, " +
             std::to_string(messages.size()) + " messages";
      if (!messages.empty()) all += "\n  last: " + messages.back().dump().substr(0, 300);
      all += "\n";
    }
    return all;
  }

  // A figure of the road, printed for the reader and never asserted.
  static void print_figure(std::string_view what, std::optional<RoadTimings::Clock::duration> took) {
    if (!took) {
      std::printf("[ figure   ] %.*s: not seen\n", static_cast<int>(what.size()), what.data());
      return;
    }
    const double ms = std::chrono::duration<double, std::milli>(*took).count();
    std::printf("[ figure   ] %.*s: %.1f ms\n", static_cast<int>(what.size()), what.data(), ms);
  }
  std::optional<RoadTimings::Clock::duration> round_trip(std::string_view script, std::size_t turn,
                                                         const std::string& task_id) const {
    const std::string call = scripted_call_id(script, turn, task_id);
    const auto sent = timings_.sent(call);
    const auto returned = timings_.returned(call);
    if (!sent || !returned) return std::nullopt;
    return *returned - *sent;
  }
  // This process's resident memory, as the kernel counts it ("VmRSS:   1234 kB").
  static std::string resident_memory() {
    const std::string status = support::read_text("/proc/self/status");
    const auto at = status.find("VmRSS:");
    if (at == std::string::npos) return "unknown";
    const auto end = status.find('\n', at);
    std::string line = status.substr(at + 6, end - at - 6);
    line.erase(0, line.find_first_not_of(" \t"));
    return line;
  }

  // The names in a folder, for a failure's message.
  static std::string folder_listing(const fs::path& folder) {
    std::string names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names += entry.path().filename().string() + " ";
    return names.empty() ? "nothing" : names;
  }

  // Every guard refusal log below this test's TMPDIR.
  std::vector<fs::path> guard_log_files() const {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "tmp", error))
      if (entry.path().filename() == "violations.log") files.push_back(entry.path());
    return files;
  }

  // Every guard refusal logged below this test's TMPDIR.
  std::string guard_logs() const {
    std::string all;
    for (const auto& file : guard_log_files()) all += support::read_text(file);
    return all;
  }

  // The processes still running in any agent terminal's session, ended or not.
  std::vector<pid_t> agent_processes_left() {
    std::vector<pid_t> left;
    auto manager = state_->pty_manager.lock();
    for (const auto& [id, session] : manager->sessions()) {
      const pid_t leader = static_cast<pid_t>(session->launch().child_pid.value_or(0));
      if (leader <= 0) continue;
      for (pid_t pid : support::running_in_session(leader)) left.push_back(pid);
    }
    return left;
  }

  std::size_t live_sessions() { return state_->pty_manager.lock()->count_live_sessions(); }

  // The record of a status file below .korvane ("project-profile", "reviews/curator", …);
  // null while it is missing or does not parse.
  json setup_status(std::string_view folder) const {
    std::error_code error;
    const fs::path file = repo_ / ".korvane" / folder / "status.json";
    if (!fs::exists(file, error)) return json();
    return json::parse(support::read_text(file), nullptr, false);
  }
  std::string setup_status_word(std::string_view folder) const {
    const json status = setup_status(folder);
    return status.is_object() ? status.value("status", "") : "";
  }
  static bool status_settled(std::string_view word) { return word == "completed" || word == "failed"; }
  // Every status file project set-up leaves, one line each, for a failure's message.
  std::string setup_statuses() const {
    std::string all;
    for (const char* folder : {"ops-rules", "project-profile", "design-system", "reviews/curator"})
      all += std::string(folder) + ": " + setup_status(folder).dump() + "\n";
    return all;
  }
  // The set-up a fresh project's initialisation starts in the background, to
  // its end, as the onboarding's setting-up view waits for it before the
  // builder goes on: the three extractions settled, and after them the first
  // review map's curator run. Its agents then never outlive a short road.
  void await_project_setup() {
    EXPECT_TRUE(support::eventually(
        [&] {
          return status_settled(setup_status_word("ops-rules")) &&
                 status_settled(setup_status_word("project-profile")) &&
                 status_settled(setup_status_word("design-system")) &&
                 status_settled(setup_status_word("reviews/curator"));
        },
        limits_.agent_turns))
        << "project set-up did not settle:\n"
        << setup_statuses() << first_turns_->lacking();
  }

  RoadTimeLimits limits_;
  std::optional<fs::path> cli_;
  fs::path home_;
  RoadTimings timings_;  // outlives the model service that calls into it
  std::shared_ptr<FirstTurns> first_turns_ = std::make_shared<FirstTurns>();
  std::unique_ptr<model_service::ModelService> model_;
  std::shared_ptr<mcp::McpServer> server_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  platform::AppHandlePtr app_;
  std::shared_ptr<support::RecordingTelemetry> telemetry_;
  std::vector<std::unique_ptr<support::ScopedEnv>> env_;
};

}  // namespace korvane::main_road::testing
