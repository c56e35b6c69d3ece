// A task with a real worktree (repository, bare origin, feature branch) whose
// task folder lies in the main checkout's .korvane, with the application state,
// a headless shell, a recording launcher and recording analytics.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/tasks/stages/stage_fixture.h"
#include "records/task_state/state_json.h"
#include "worktree/task_worktree_fixture.h"

namespace korvane::stage_pipeline::testing {

namespace fs = std::filesystem;
using stages::testing::RecordingLauncher;
using stages::testing::RecordingTelemetry;

// Puts a task and its worktree on disk with an application state over the main checkout, so that a
// test can store a state, run an approval step and then look at the files, the emitted events and
// the recorded launches. States are built in memory first and reach the disk only when written;
// reading them back parses the file again. The launcher is installed outside the application
// state, so it has to be taken out again after each test.
class ApprovalTest : public worktree::testing::TaskWorktreeTest {
 protected:
  void SetUp() override {
    // The base class goes first, as the origin, the worktree and the paths used below build on
    // what it prepares.
    TaskWorktreeTest::SetUp();
    make_origin();
    open_worktree();
    // The task folder is under the main checkout, not under the worktree.
    folder_ = repo_ / ".korvane" / "tasks" / kTaskId;
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(repo_));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    // The same object as shell_, held as the general handle; shell_ stays for the calls only the
    // headless shell has.
    app_ = shell_;
    launcher_ = std::make_shared<RecordingLauncher>();
    agent_sessions::install_agent_launcher(launcher_);
    telemetry_ = std::make_shared<RecordingTelemetry>(root_ / "user");
    *state_->telemetry.lock() = telemetry_;
  }
  void TearDown() override {
    // Taken out before the base class cleans up, so that no later start reaches this test's
    // launcher.
    agent_sessions::install_agent_launcher(nullptr);
    TaskWorktreeTest::TearDown();
  }

  // Builds the state only in memory, with the stage awaiting approval. Without with_worktree the
  // state names no worktree, although one still exists on disk.
  records::StateJson task_state(std::string_view stage, bool with_worktree = true) {
    records::StateJson state;
    state.id = kTaskId;
    state.status = "active";
    state.stage = std::string(stage);
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = "2026-01-01T00:00:00Z";
    // The stage map is optional and must exist before the next line looks into it.
    state.stages.emplace();
    (*state.stages)[std::string(stage)].status = records::StageStatus::awaiting_approval;
    if (with_worktree) {
      state.worktree_path = wt_.string();
      state.worktree_base_branch = "main";
    }
    return state;
  }
  void write_state(const records::StateJson& state) {
    worktree::testing::write_file(folder_ / "state.json", records::serialize_state_json(state));
  }
  // Writes both files with the same id and stage. The rest of the front matter is fixed, so a
  // changed status or phase in the given state appears in state.json but not in task.md.
  void write_task(const records::StateJson& state) {
    write_state(state);
    std::string document = "---\nkorvane:\n  id: ";
    document += kTaskId;
    document += "\n  type: task\n  status: active\n  stage: " + state.stage +
                "\n  phase: 0\n  total_phases: 0\n  priority: normal\n  source: null\n  mode: "
                "null\n  created_by: null\n  assignee: null\n---\n\n# Fix the login\n";
    worktree::testing::write_file(folder_ / "task.md", document);
  }
  records::StateJson disk_state() {
    auto read = records::deserialize_state_json(worktree::testing::read_file(folder_ / "state.json"));
    // An unreadable file is recorded as a failure and an empty state is returned, so the test goes
    // on without touching a missing value.
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    return read.value_or(records::StateJson{});
  }
  static std::vector<std::string> types(const records::StateJson& state) {
    std::vector<std::string> names;
    // An event without a type adds an empty name, so positions in the list still match the events.
    for (const auto& event : state.events) names.push_back(event.value("type", ""));
    return names;
  }
  std::vector<nlohmann::json> emitted(std::string_view event) {
    // Work still waiting in the shell may emit events, so it is run before the list is read.
    shell_->run_pending();
    std::vector<nlohmann::json> payloads;
    for (const auto& emit : shell_->emits())
      if (emit.event == event) payloads.push_back(nlohmann::json::parse(emit.payload_json));
    return payloads;
  }

  fs::path folder_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  platform::AppHandlePtr app_;
  std::shared_ptr<RecordingLauncher> launcher_;
  std::shared_ptr<RecordingTelemetry> telemetry_;
};

}  // namespace korvane::stage_pipeline::testing
