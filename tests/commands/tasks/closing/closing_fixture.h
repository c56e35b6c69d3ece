// A real repository with a bare origin, opened as the project of a fresh
// AppState behind a headless shell, with tasks written in the store's own
// forms, a task worktree on demand, and recording doubles for analytics and
// agent starts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_sessions/agent_launcher.h"
#include "codec/json_parse.h"
#include "platform/headless/headless_shell.h"
#include "records/task_state/state_json.h"
#include "state/state.h"
#include "telemetry/telemetry.h"
#include "worktree/git_fixture.h"
#include "worktree/worktree_create.h"

namespace korvane::closing::testing {

namespace fs = std::filesystem;
using worktree::testing::read_file;
using worktree::testing::write_file;

inline constexpr std::string_view kTaskId = "task-fix-login-01hx2k3mab12";

class RecordingTelemetry : public telemetry::TelemetryClient {
 public:
  explicit RecordingTelemetry(fs::path user_folder) : user_folder_(std::move(user_folder)) {}
  fs::path user_folder() const override { return user_folder_; }
  void capture(std::string_view event, const nlohmann::json& properties) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), properties);
  }
  // The properties of every event of that name, in order.
  std::vector<nlohmann::json> named(std::string_view event) {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> found;
    for (const auto& [name, properties] : events_) {
      if (name == event) found.push_back(properties);
    }
    return found;
  }

 private:
  fs::path user_folder_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

// Records the worktree syncs and agent starts a command asks for.
class LaunchRecorder : public agent_sessions::AgentLauncher {
 public:
  Result<agent_sessions::SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr&, state::AppState&,
                                                                    std::string_view task_id, std::string_view stage,
                                                                    std::optional<std::string> mode,
                                                                    std::optional<std::string>) override {
    std::lock_guard lock(mutex);
    starts.push_back(std::string(task_id) + "/" + std::string(stage) + (mode ? "/" + *mode : ""));
    if (start_error) return fail(*start_error);
    return agent_sessions::SessionStartResult{"session-1", std::string(task_id)};
  }
  Result<void> sync_worktree_before_launch(const fs::path&, std::string_view task_id, const fs::path&,
                                           records::StateJson& state, const platform::AppHandlePtr&) override {
    std::lock_guard lock(mutex);
    syncs.push_back(std::string(task_id) + "@" + state.status + "/" + state.stage);
    if (sync_error) return fail(*sync_error);
    return {};
  }
  Result<agent_sessions::ChatStartResult> spawn_chat_session(const platform::AppHandlePtr&, state::AppState&,
                                                             std::string_view, std::optional<std::string>) override {
    return fail("not used");
  }
  Result<agent_sessions::BuildStartResult> start_build_agent_session(const platform::AppHandlePtr&, state::AppState&,
                                                                     std::string_view,
                                                                     std::optional<std::string>) override {
    return fail("not used");
  }

  std::mutex mutex;
  std::vector<std::string> starts;
  std::vector<std::string> syncs;
  std::optional<std::string> start_error;
  std::optional<std::string> sync_error;
};

class ClosingTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    git({"rm", "-r", "-q", ".korvane/tasks"});
    git({"commit", "-q", "-m", "no tasks"});
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(repo_));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    app_ = shell_;
    telemetry_ = std::make_shared<RecordingTelemetry>(root_ / "user");
    *state_->telemetry.lock() = telemetry_;
    launcher_ = std::make_shared<LaunchRecorder>();
    agent_sessions::install_agent_launcher(launcher_);
  }

  void TearDown() override {
    agent_sessions::install_agent_launcher(nullptr);
    GitRepoTest::TearDown();
  }

  fs::path folder(std::string_view id = kTaskId) const { return repo_ / ".korvane/tasks" / std::string(id); }

  records::StateJson base_state(std::string_view status, std::string_view stage, std::string_view id = kTaskId) const {
    records::StateJson state;
    state.id = std::string(id);
    state.status = std::string(status);
    state.stage = std::string(stage);
    state.phase = 1;
    state.total_phases = 2;
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = "2026-01-01T00:00:00Z";
    return state;
  }

  static std::string document(std::string_view id, std::string_view status, std::string_view stage) {
    return "---\nkorvane:\n  id: " + std::string(id) + "\n  type: task\n  status: " + std::string(status) +
           "\n  stage: " + std::string(stage) + "\n  phase: 1\n  total_phases: 2\n---\n\n# Fix the login\n\nBody.\n";
  }

  // task.md and state.json of a task, committed on main.
  void write_task(const records::StateJson& state, bool commit = true) {
    write_file(folder(state.id) / "task.md", document(state.id, state.status, state.stage));
    write_state(state);
    if (commit) commit_all("task " + state.id);
  }

  void write_state(const records::StateJson& state) {
    write_file(folder(state.id) / "state.json", records::serialize_state_json(state));
  }

  records::StateJson state(std::string_view id = kTaskId) const {
    auto read = records::deserialize_state_json(read_file(folder(id) / "state.json"));
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    return read.value_or(records::StateJson{});
  }

  std::vector<std::string> event_types(std::string_view id = kTaskId) const {
    std::vector<std::string> types;
    for (const auto& event : state(id).events) types.push_back(event.value("type", ""));
    return types;
  }

  nlohmann::json last_event(std::string_view type, std::string_view id = kTaskId) const {
    nlohmann::json found;
    for (const auto& event : state(id).events) {
      if (event.value("type", "") == type) found = event;
    }
    return found;
  }

  // The task's worktree on feature/<id> from main, recorded in `state`.
  void add_worktree(records::StateJson& state) {
    auto made = worktree::create_worktree(repo_, state.id, "main");
    ASSERT_TRUE(made.has_value()) << made.error();
    state.worktree_path = made->worktree_path.string();
    state.worktree_base_branch = "main";
  }

  fs::path worktree_dir(std::string_view id = kTaskId) const { return repo_ / ".korvane-worktrees" / std::string(id); }

  bool branch_exists(const std::string& branch) {
    return run(repo_, {"show-ref", "--verify", "--quiet", "refs/heads/" + branch}).success();
  }
  bool origin_has_branch(const std::string& branch) {
    return run(origin_, {"show-ref", "--verify", "--quiet", "refs/heads/" + branch}).success();
  }

  std::vector<nlohmann::json> emitted(std::string_view event) const {
    std::vector<nlohmann::json> payloads;
    for (const auto& emit : shell_->emits()) {
      if (emit.event == event) payloads.push_back(*codec::parse_json(emit.payload_json));
    }
    return payloads;
  }

  std::string branch() const { return "feature/" + std::string(kTaskId); }

  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  platform::AppHandlePtr app_;
  std::shared_ptr<RecordingTelemetry> telemetry_;
  std::shared_ptr<LaunchRecorder> launcher_;
};

}  // namespace korvane::closing::testing
