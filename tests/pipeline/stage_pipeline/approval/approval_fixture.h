// A task with a real worktree (repository, bare origin, feature branch) whose
// task folder lies in the main checkout's .korvane, with the application over
// it (see support/task_app.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "records/task_state/state_json.h"
#include "support/task_app.h"
#include "git/worktree/task_worktree_fixture.h"

namespace korvane::stage_pipeline::testing {

namespace fs = std::filesystem;
using support::RecordingLauncher;
using support::RecordingTelemetry;

// SetUp builds the git side first and then opens the application over it, but it writes no task
// files. A test therefore calls write_task or write_state before the code it exercises, and reads
// the outcome back from disk through disk_state.
class ApprovalTest : public worktree::testing::TaskWorktreeTest, public support::TaskApp {
 protected:
  void SetUp() override {
    TaskWorktreeTest::SetUp();
    make_origin();
    open_worktree();
    folder_ = repo_ / ".korvane" / "tasks" / kTaskId;
    open_app(repo_, root_ / "user");
  }
  void TearDown() override {
    // The application closes while the repository it was opened on still exists; the base class is
    // torn down after it.
    close_app();
    TaskWorktreeTest::TearDown();
  }

  records::StateJson task_state(std::string_view stage, bool with_worktree = true) {
    records::StateJson state;
    state.id = kTaskId;
    state.status = "active";
    state.stage = std::string(stage);
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = "2026-01-01T00:00:00Z";
    // The map of stages is optional: it has to be created before the next line dereferences it.
    state.stages.emplace();
    (*state.stages)[std::string(stage)].status = records::StageStatus::awaiting_approval;
    // Without a worktree both fields stay unset, so path and base branch are absent together.
    if (with_worktree) {
      state.worktree_path = wt_.string();
      state.worktree_base_branch = "main";
    }
    return state;
  }
  void write_state(const records::StateJson& state) { write_state_at(folder_, state); }
  void write_task(const records::StateJson& state) {
    write_state(state);
    std::string document = "---\nkorvane:\n  id: ";
    // The stage is copied from the state so that both documents agree, while the status is written
    // as active whatever the state holds.
    document += kTaskId;
    document += "\n  type: task\n  status: active\n  stage: " + state.stage +
                "\n  phase: 0\n  total_phases: 0\n  priority: normal\n  source: null\n  mode: "
                "null\n  created_by: null\n  assignee: null\n---\n\n# Fix the login\n";
    worktree::testing::write_text(folder_ / "task.md", document);
  }
  records::StateJson disk_state() { return read_state_at(folder_); }

  fs::path folder_;
};

}  // namespace korvane::stage_pipeline::testing
