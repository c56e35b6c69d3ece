// A project with one task on disk for the phase and hand-off tests: the
// application state and a headless shell over it, agent starts through a
// recording launcher, and terminal sessions whose typed input is recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_sessions/agent_launcher.h"
#include "platform/headless/headless_shell.h"
#include "pty/pty_session.h"
#include "pty/session_input.h"
#include "records/task_state/state_json.h"
#include "state/state.h"

namespace korvane::testing {

namespace fs = std::filesystem;

// Terminal input that keeps what was typed.
class RecordingInput : public pty::SessionInput {
 public:
  // The session owns the input, so the text is shared: the test keeps its own pointer and can read
  // what was typed even after the session is gone.
  explicit RecordingInput(std::shared_ptr<std::string> typed) : typed_(std::move(typed)) {}
  Result<void> write(std::string_view bytes) override {
    // Successive writes run together in one text; where one ended and the next began is not kept.
    typed_->append(bytes);
    return {};
  }
  Result<void> flush() override { return {}; }

 private:
  std::shared_ptr<std::string> typed_;
};

// Stands for a process without starting one: stopping does nothing and killing reports success, so
// a session can be ended without a child to wait for.
class IdleProcess : public pty::SessionProcess {
 public:
  void begin_stop(pty::StopKind) override {}
  Result<void> kill_for_destroy(std::chrono::milliseconds) override { return {}; }
};

// Agent starts are recorded; each answers `next_error` when set, else a session id.
class RecordingLauncher : public agent_sessions::AgentLauncher {
 public:
  // Holds the arguments a test can compare; the last optional argument of a start is not recorded.
  struct Start {
    std::string task_id;
    std::string stage;
    std::optional<std::string> mode;
  };

  Result<agent_sessions::SessionStartResult> start_stage_agent_core(
      const platform::AppHandlePtr&, state::AppState&, std::string_view task_id, std::string_view stage,
      std::optional<std::string> mode, std::optional<std::string>) override {
    std::lock_guard lock(mutex);
    // Recorded before the error is looked at, so a refused start is listed too and also takes a
    // number. If the second of three starts fails, the third answers "session-3".
    starts.push_back({std::string(task_id), std::string(stage), mode});
    if (next_error) return fail(*next_error);
    return agent_sessions::SessionStartResult{"session-" + std::to_string(starts.size()), std::string(task_id)};
  }
  // This and the two calls below answer with an error, so code that reaches them unexpectedly does
  // not go on as if it had succeeded.
  Result<void> sync_worktree_before_launch(const fs::path&, std::string_view, const fs::path&,
                                           records::StateJson&, const platform::AppHandlePtr&) override {
    return fail("not used");
  }
  Result<agent_sessions::ChatStartResult> spawn_chat_session(const platform::AppHandlePtr&, state::AppState&,
                                                             std::string_view, std::optional<std::string>) override {
    return fail("not used");
  }
  Result<agent_sessions::BuildStartResult> start_build_agent_session(const platform::AppHandlePtr&,
                                                                     state::AppState&, std::string_view,
                                                                     std::optional<std::string>) override {
    return fail("not used");
  }

  // Held while a start is recorded, and public so that a test can hold it while reading the list
  // if starts come from another thread.
  std::mutex mutex;
  std::vector<Start> starts;
  // Not cleared by a start: once set, each start fails until the test resets it.
  std::optional<std::string> next_error;
};

// A file that is missing or cannot be opened reads as an empty text, not as an error.
inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // Replaces any earlier content. The temporary stream closes at the end of this statement, so the
  // text can be read back right after.
  std::ofstream(path, std::ios::binary) << text;
}

inline constexpr std::string_view kTaskId = "task-login-01hx2k3m";

// task.md in the form the front-matter writer gives it, on `stage`, with `body` after the front matter.
inline std::string task_document(std::string_view stage, std::string_view body = "# Fix the login\n") {
  // The phase count of 3 matches the one in base_state, so a task written with both files agrees
  // with itself.
  std::string text = "---\nkorvane:\n  id: ";
  text += kTaskId;
  text += "\n  type: task\n  status: active\n  stage: ";
  text += stage;
  text += "\n  phase: 0\n  total_phases: 3\n  priority: normal\n  source: null\n  mode: null\n  created_by: null\n  assignee: null\n---\n\n";
  text += body;
  return text;
}

// Gives each test a project directory of its own with a task in the implementation stage. A test
// can write another stage or state over it before it acts, and the state is read from disk
// whenever it is asked for.
class TaskProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X's in place, so it needs a writable string, which afterwards holds
    // the real path.
    std::string pattern = (fs::temp_directory_path() / "korvane-phases-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The temporary directory may be reached through a symbolic link. With the resolved path,
    // comparisons with paths that the code has resolved itself still match.
    root_ = fs::canonical(pattern);
    folder_ = root_ / ".korvane" / "tasks" / std::string(kTaskId);
    fs::create_directories(folder_);
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(root_));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    app_ = shell_;
    launcher_ = std::make_shared<RecordingLauncher>();
    agent_sessions::install_agent_launcher(launcher_);
    write_task("implementation");
  }

  void TearDown() override {
    agent_sessions::install_agent_launcher(nullptr);
    std::error_code ignored;
    // With an error code the removal does not throw, so a leftover file cannot fail the test
    // during cleanup.
    fs::remove_all(root_, ignored);
  }

  // A task on `stage` at phase 0 of 3 with no events, written to disk.
  records::StateJson base_state(std::string_view stage) const {
    records::StateJson state;
    state.id = std::string(kTaskId);
    state.status = "active";
    state.stage = std::string(stage);
    state.phase = 0;
    state.total_phases = 3;
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = "2026-01-01T00:00:00Z";
    return state;
  }

  // Replaces both files, so events or changes written to state.json earlier are lost.
  void write_task(std::string_view stage) {
    write_state(base_state(stage));
    write_text(folder_ / "task.md", task_document(stage));
  }

  // Leaves task.md as it is, so a state with another stage makes the two files differ.
  void write_state(const records::StateJson& state) {
    write_text(folder_ / "state.json", records::serialize_state_json(state));
  }

  records::StateJson state() const {
    auto read = records::deserialize_state_json(read_text(folder_ / "state.json"));
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    // The failure has been recorded above; the empty state only lets the test run on without a
    // value to read.
    return read.value_or(records::StateJson{});
  }

  std::vector<nlohmann::json> events_of_type(std::string_view type) const {
    std::vector<nlohmann::json> found;
    // Reads state.json anew, so the result is what is stored at this moment, in the stored order.
    for (const auto& event : state().events) {
      if (event.value("type", "") == type) found.push_back(event);
    }
    return found;
  }

  // A live session of the task (or of `task_id`) whose typed bytes land in the returned text.
  std::shared_ptr<std::string> add_session(const std::string& id, std::string_view stage,
                                           std::string_view task_id = kTaskId) {
    auto typed = std::make_shared<std::string>();
    auto session = std::make_shared<pty::PtySession>(id, std::string(task_id), std::string(stage),
                                                     std::make_unique<IdleProcess>(),
                                                     std::make_unique<RecordingInput>(typed));
    // Keeps the session alive until the test ends, even if the manager lets go of it earlier.
    sessions_.push_back(session);
    auto manager = state_->pty_manager.lock();
    // The manager can refuse a session at its limit. That is recorded as a failure, but the text
    // is still returned and then belongs to a session the manager does not have.
    EXPECT_TRUE(manager->insert_session_with_limit(session));
    return typed;
  }

  std::vector<nlohmann::json> emitted(std::string_view event) const {
    std::vector<nlohmann::json> payloads;
    // Sees only what has been emitted so far. It does not run the shell's pending work, so a test
    // that expects an event from such work has to run it first.
    for (const auto& emit : shell_->emits()) {
      if (emit.event == event) payloads.push_back(nlohmann::json::parse(emit.payload_json));
    }
    return payloads;
  }

  fs::path root_;
  fs::path folder_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  // The same object as shell_, in the form that the code under test takes.
  platform::AppHandlePtr app_;
  std::shared_ptr<RecordingLauncher> launcher_;
  std::vector<std::shared_ptr<pty::PtySession>> sessions_;
};

}  // namespace korvane::testing
