// A real repository with a bare origin, opened as the project of the
// application (see support/task_app.h), with tasks written in the store's own
// forms and a task worktree on demand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/task_state/state_json.h"
#include "support/task_app.h"
#include "git/worktree/git_fixture.h"
#include "git/worktree/worktree_create.h"

namespace korvane::closing::testing {

namespace fs = std::filesystem;
using worktree::testing::read_text;
using worktree::testing::write_text;

// Gives the closing tests a git project without tasks, opened in the application, and the helpers
// to put tasks and worktrees into it. A test builds a state with base_state, may add a worktree to
// it, writes it with write_task, and reads the result back from disk through state, event_types
// and last_event. Helpers with an id parameter default to this one, and a task's folder, worktree
// and branch names all derive from its id.
inline constexpr std::string_view kTaskId = "task-fix-login-01hx2k3mab12";

using support::RecordingTelemetry;

class ClosingTest : public worktree::testing::GitRepoTest, public support::TaskApp {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    // The base repository comes with task files in git. They are removed and the removal
    // committed, so a test sees no tasks but its own and starts from a clean tree.
    git({"rm", "-r", "-q", ".korvane/tasks"});
    git({"commit", "-q", "-m", "no tasks"});
    // The application is opened last, on the finished repository, with its user folder outside it.
    open_app(repo_, root_ / "user");
  }

  void TearDown() override {
    // The application is closed before the repository it has open is taken down.
    close_app();
    GitRepoTest::TearDown();
  }

  fs::path folder(std::string_view id = kTaskId) const { return repo_ / ".korvane/tasks" / std::string(id); }

  // A state in phase 1 of 2, with no events and no worktree. It exists in memory until write_task
  // or write_state stores it.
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

  // Carries the same status and stage as state.json, so the two files of a task agree when a test
  // starts.
  static std::string document(std::string_view id, std::string_view status, std::string_view stage) {
    return "---\nkorvane:\n  id: " + std::string(id) + "\n  type: task\n  status: " + std::string(status) +
           "\n  stage: " + std::string(stage) + "\n  phase: 1\n  total_phases: 2\n---\n\n# Fix the login\n\nBody.\n";
  }

  // task.md and state.json of a task, committed on main.
  void write_task(const records::StateJson& state, bool commit = true) {
    // Overwrites both files of an existing task, which lets a test start again under the same id.
    write_text(folder(state.id) / "task.md", document(state.id, state.status, state.stage));
    write_state(state);
    if (commit) commit_all("task " + state.id);
  }

  void write_state(const records::StateJson& state) { write_state_at(folder(state.id), state); }

  records::StateJson state(std::string_view id = kTaskId) const { return read_state_at(folder(id)); }

  using TaskApp::event_types;
  // An overload declared here hides the base class's function of the same name. The using line
  // above keeps that one visible, and this body calls it.
  std::vector<std::string> event_types(std::string_view id = kTaskId) const { return event_types(state(id)); }

  // Later matches replace earlier ones, so the newest event of the type is returned, or null when
  // there is none.
  nlohmann::json last_event(std::string_view type, std::string_view id = kTaskId) const {
    nlohmann::json found;
    for (const auto& event : state(id).events) {
      if (event.value("type", "") == type) found = event;
    }
    return found;
  }

  // The task's worktree on feature/<id> from main, recorded in `state`.
  void add_worktree(records::StateJson& state) {
    auto made = worktree::create_worktree(repo_, state.id, "main", std::nullopt, {});
    // A fatal assertion leaves just this helper. The calling test goes on, with the worktree
    // fields of its state unset.
    ASSERT_TRUE(made.has_value()) << made.error();
    // Only the passed state is changed, so it still has to be written to disk afterwards.
    state.worktree_path = made->worktree_path.string();
    state.worktree_base_branch = "main";
  }

  // Built from the id alone, whether or not the folder exists, so a test can also check that the
  // worktree has gone.
  fs::path worktree_dir(std::string_view id = kTaskId) const { return repo_ / ".korvane-worktrees" / std::string(id); }

  // show-ref succeeds only when exactly this ref exists, so the exit status is the answer. The
  // full refs/heads/ path keeps a tag of the same name from counting.
  bool branch_exists(const std::string& branch) {
    return run(repo_, {"show-ref", "--verify", "--quiet", "refs/heads/" + branch}).success();
  }
  bool origin_has_branch(const std::string& branch) {
    return run(origin_, {"show-ref", "--verify", "--quiet", "refs/heads/" + branch}).success();
  }

  // The branch of the default task; a task with another id has its own branch name.
  std::string branch() const { return "feature/" + std::string(kTaskId); }
};

}  // namespace korvane::closing::testing
