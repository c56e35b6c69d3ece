// A task of the temporary project called on by its stage agent through the real
// MCP server: tasks written in the store's form, live terminal sessions that
// note their stop, agent starts through a recording launcher, recorded
// analytics, and a real git repository with a bare origin when asked for.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agents/sessions/agent_launcher.h"
#include "base/codec/json_parse.h"
#include "mcp/review_tools/agent_server_fixture.h"
#include "agents/pty/pty_session.h"
#include "records/task_state/state_json.h"
#include "support/recording_launcher.h"
#include "support/recording_session.h"
#include "support/recording_telemetry.h"
#include "store/task_store/state_file.h"
#include "git/worktree/git_runner.h"
#include "support/test_services.h"

namespace korvane::mcp::testing {

class TaskAgentTest : public AgentServerTest {
 protected:
  void SetUp() override {
    AgentServerTest::SetUp();
    launcher_ = std::make_shared<support::RecordingLauncher>();
    support::use_launcher(*state_, launcher_);
    telemetry_ = std::make_shared<support::RecordingTelemetry>(project_.path() / "user");
    *state_->telemetry.lock() = telemetry_;
  }

  // An active task on `stage` with that stage in progress.
  static records::StateJson task_on(std::string id, std::string stage) {
    records::StateJson task;
    task.id = std::move(id);
    task.status = "active";
    task.stage = stage;
    task.created_at = task.updated_at = "2026-01-02T03:04:05Z";
    task.stages.emplace();
    (*task.stages)[stage].status = records::StageStatus::in_progress;
    return task;
  }

  std::filesystem::path folder(std::string_view id) const { return korvane() / "tasks" / std::string(id); }
  void store(const records::StateJson& task) {
    support::write_text(folder(task.id) / "state.json", records::serialize_state_json(task));
  }
  records::StateJson stored(std::string_view id) {
    auto task = task_store::read_state_json(folder(id));
    EXPECT_TRUE(task) << task.error();
    return task.value_or(records::StateJson{});
  }
  std::string state_text(std::string_view id) const { return support::read_text(folder(id) / "state.json"); }

  // The payloads sent to the front end under `name`, in order.
  std::vector<json> emitted(std::string_view name) {
    std::vector<json> payloads;
    for (const auto& emit : events()) {
      if (emit.event == name) payloads.push_back(codec::parse_json(emit.payload_json).value_or(json()));
    }
    return payloads;
  }

  // A live terminal session of the task on `stage` ("run" for its run terminal).
  std::shared_ptr<pty::PtySession> add_session(const std::string& id, std::string_view task_id,
                                               std::string_view stage) {
    auto session = std::make_shared<pty::PtySession>(id, std::string(task_id), std::string(stage),
                                                     std::make_unique<support::IdleProcess>());
    sessions_.push_back(session);
    EXPECT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session));
    return session;
  }
  static bool stopped(const std::shared_ptr<pty::PtySession>& session) {
    return session->state() == pty::SessionState::stopped;
  }

  // git in `dir`, expected to succeed; its output trimmed.
  std::string git(const std::filesystem::path& dir, std::vector<std::string> args) {
    auto out = worktree::run_git(dir, std::move(args), "git", {});
    EXPECT_TRUE(out) << out.error();
    return out.value_or("");
  }
  // The project as a repository on main with one commit pushed to a bare origin.
  void make_repository_with_origin() {
    const auto root = project_.path();
    git(root, {"init", "-q", "-b", "main"});
    git(root, {"config", "user.name", "Tester"});
    git(root, {"config", "user.email", "tester@example.com"});
    git(root, {"config", "commit.gpgsign", "false"});
    support::write_text(root / "README.md", "hello\n");
    git(root, {"add", "--", "README.md"});
    git(root, {"commit", "-q", "-m", "initial"});
    origin_ = outside_.path() / "origin.git";
    git(outside_.path(), {"init", "-q", "--bare", origin_.string()});
    git(root, {"remote", "add", "origin", origin_.string()});
    git(root, {"push", "-q", "origin", "main"});
  }

  std::shared_ptr<support::RecordingLauncher> launcher_;
  std::shared_ptr<support::RecordingTelemetry> telemetry_;
  std::vector<std::shared_ptr<pty::PtySession>> sessions_;
  support::TempFolder outside_;  // the origin and worktrees, beside the project
  std::filesystem::path origin_;
};

}  // namespace korvane::mcp::testing
