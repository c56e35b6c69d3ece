// One task on disk in a temporary project, the application state and a headless
// shell over it, agent starts through a recording launcher, analytics through a
// recording client, and terminal sessions whose typed bytes are kept.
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
#include "telemetry/telemetry.h"

namespace korvane::stages::testing {

namespace fs = std::filesystem;

inline constexpr std::string_view kTaskId = "task-login-01hx2k3m";

// Binary mode keeps the bytes unchanged, which before-and-after comparisons depend on. A file that
// cannot be opened gives an empty string, not an error.
inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An ofstream does not create folders, so the parent comes first. The stream is a temporary and
// closes at the end of its statement, so the text can be read back as soon as this returns.
inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// task.md as the front-matter writer gives it, on `stage`.
inline std::string task_document(std::string_view stage, std::string_view body = "# Fix the login\n") {
  std::string text = "---\nkorvane:\n  id: ";
  text += kTaskId;
  text += "\n  type: task\n  status: active\n  stage: ";
  text += stage;
  // The three phases agree with total_phases in base_state, so that task.md and state.json
  // describe the same task.
  text += "\n  phase: 0\n  total_phases: 3\n  priority: normal\n  source: null\n  mode: null\n  created_by: null\n  assignee: null\n---\n\n";
  text += body;
  return text;
}

// The string is shared with the test because the session owns this object; the test can read what
// was typed without reaching into the session. Successive writes are joined, so tests see the
// bytes but not how they were split.
class RecordingInput : public pty::SessionInput {
 public:
  explicit RecordingInput(std::shared_ptr<std::string> typed) : typed_(std::move(typed)) {}
  Result<void> write(std::string_view bytes) override {
    typed_->append(bytes);
    return {};
  }
  Result<void> flush() override { return {}; }

 private:
  std::shared_ptr<std::string> typed_;
};

// Nothing runs behind the session, so a stop request has no effect here and a kill succeeds at
// once. A session that reads as stopped in a test got there by its own bookkeeping.
class IdleProcess : public pty::SessionProcess {
 public:
  void begin_stop(pty::StopKind) override {}
  Result<void> kill_for_destroy(std::chrono::milliseconds) override { return {}; }
};

// Supports the start of a stage agent and fails the other three kinds of launch with "not used",
// so a command that takes one of those paths gets an error and not a silent success.
class RecordingLauncher : public agent_sessions::AgentLauncher {
 public:
  struct Start {
    std::string task_id;
    std::string stage;
    std::optional<std::string> mode;
    std::optional<std::string> resume;
  };

  Result<agent_sessions::SessionStartResult> start_stage_agent_core(
      const platform::AppHandlePtr&, state::AppState&, std::string_view task_id,
      std::string_view stage, std::optional<std::string> mode,
      std::optional<std::string> resume) override {
    std::lock_guard held(mutex);
    // The start is recorded before next_error is looked at, so a failed attempt is counted too.
    starts.push_back({std::string(task_id), std::string(stage), mode, resume});
    if (next_error) return fail(*next_error);
    // The number is taken after the push, so the first start is "session-1" and failed attempts
    // use up numbers as well.
    return agent_sessions::SessionStartResult{"session-" + std::to_string(starts.size()),
                                              std::string(task_id)};
  }
  Result<void> sync_worktree_before_launch(const fs::path&, std::string_view, const fs::path&,
                                           records::StateJson&,
                                           const platform::AppHandlePtr&) override {
    return fail("not used");
  }
  Result<agent_sessions::ChatStartResult> spawn_chat_session(
      const platform::AppHandlePtr&, state::AppState&, std::string_view,
      std::optional<std::string>) override {
    return fail("not used");
  }
  Result<agent_sessions::BuildStartResult> start_build_agent_session(
      const platform::AppHandlePtr&, state::AppState&, std::string_view,
      std::optional<std::string>) override {
    return fail("not used");
  }

  std::mutex mutex;
  std::vector<Start> starts;
  // Not cleared when it is used: once set, each later stage start fails until the test resets it.
  std::optional<std::string> next_error;
};

class RecordingTelemetry : public telemetry::TelemetryClient {
 public:
  explicit RecordingTelemetry(fs::path user_folder) : user_folder_(std::move(user_folder)) {}
  fs::path user_folder() const override { return user_folder_; }
  void capture(std::string_view event, const nlohmann::json& properties) override {
    std::lock_guard held(mutex);
    events.emplace_back(std::string(event), properties);
  }
  // Returns copies in the order of capture, made under the lock, so the result stays valid while
  // further events arrive.
  std::vector<nlohmann::json> of(std::string_view event) {
    std::lock_guard held(mutex);
    std::vector<nlohmann::json> found;
    for (const auto& [name, properties] : events)
      if (name == event) found.push_back(properties);
    return found;
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;

 private:
  fs::path user_folder_;
};

class StageTaskTest : public ::testing::Test {
 public:
  // Fills in the fields a task needs and a single stage entry, the one for the given stage. Tests
  // about approval pass awaiting_approval in place of the default.
  static records::StateJson base_state(std::string_view stage,
                                       records::StageStatus status = records::StageStatus::approved) {
    records::StateJson state;
    state.id = std::string(kTaskId);
    state.status = "active";
    state.stage = std::string(stage);
    state.total_phases = 3;
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = "2026-01-01T00:00:00Z";
    // stages is optional and starts out empty; it has to be given a value before the next line
    // dereferences it.
    state.stages.emplace();
    (*state.stages)[std::string(stage)].status = status;
    return state;
  }

 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a modifiable string
    // and holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "korvane-stages-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The system's temporary folder can lie behind a symbolic link; resolving it here keeps later
    // path comparisons from failing over two spellings of one folder.
    root_ = fs::canonical(pattern);
    folder_ = root_ / ".korvane" / "tasks" / std::string(kTaskId);
    fs::create_directories(folder_);
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(root_));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    app_ = shell_;
    launcher_ = std::make_shared<RecordingLauncher>();
    agent_sessions::install_agent_launcher(launcher_);
    telemetry_ = std::make_shared<RecordingTelemetry>(root_ / "user");
    *state_->telemetry.lock() = telemetry_;
  }

  void TearDown() override {
    // Without this, code run after the test could still reach this test's launcher.
    agent_sessions::install_agent_launcher(nullptr);
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    fs::remove_all(root_, ignored);
  }

  void write_state(const records::StateJson& state) {
    write_text(folder_ / "state.json", records::serialize_state_json(state));
  }
  // Writes both files from one state, so the stage in task.md cannot differ from the one in
  // state.json. write_state alone leaves task.md as it was.
  void write_task(const records::StateJson& state) {
    write_state(state);
    write_text(folder_ / "task.md", task_document(state.stage));
  }

  // Reads the file anew on each call. If it cannot be parsed, the test is marked as failed but
  // goes on with an empty state.
  records::StateJson disk_state() const {
    auto read = records::deserialize_state_json(read_text(folder_ / "state.json"));
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    return read.value_or(records::StateJson{});
  }

  static std::vector<std::string> event_types(const records::StateJson& state) {
    std::vector<std::string> types;
    for (const auto& event : state.events) types.push_back(event.value("type", ""));
    return types;
  }

  // Pending shell work is run before the list is read, so events still queued there are counted.
  // The list covers the whole test, not just the last command.
  std::vector<nlohmann::json> emitted(std::string_view event) const {
    shell_->run_pending();
    std::vector<nlohmann::json> payloads;
    for (const auto& emit : shell_->emits())
      if (emit.event == event) payloads.push_back(nlohmann::json::parse(emit.payload_json));
    return payloads;
  }

  // Registers a live session with the application's manager and returns the string that collects
  // its input. The session is also kept in sessions_, in the order added, so a test can still
  // check its state after a command has stopped it.
  std::shared_ptr<std::string> add_session(const std::string& id, std::string_view stage,
                                           std::string_view task_id = kTaskId) {
    auto typed = std::make_shared<std::string>();
    auto session = std::make_shared<pty::PtySession>(id, std::string(task_id), std::string(stage),
                                                     std::make_unique<IdleProcess>(),
                                                     std::make_unique<RecordingInput>(typed));
    sessions_.push_back(session);
    auto manager = state_->pty_manager.lock();
    EXPECT_TRUE(manager->insert_session_with_limit(session));
    return typed;
  }

  fs::path root_;
  fs::path folder_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  // The same object as shell_, held as the handle type that the commands take.
  platform::AppHandlePtr app_;
  std::shared_ptr<RecordingLauncher> launcher_;
  std::shared_ptr<RecordingTelemetry> telemetry_;
  std::vector<std::shared_ptr<pty::PtySession>> sessions_;
};

}  // namespace korvane::stages::testing
