// The application side of a task test: a fresh AppState opened on a project
// folder, a headless shell over it, agent starts through a recording launcher,
// recording analytics, live sessions whose typed bytes are kept, and readers of
// a task's state.json. Mixed into a fixture that makes the folder (a temporary
// folder or a real repository with a bare origin).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "platform/headless/headless_shell.h"
#include "agents/pty/pty_session.h"
#include "records/task_state/state_json.h"
#include "store/state/state.h"
#include "support/recording_launcher.h"
#include "support/recording_session.h"
#include "support/recording_telemetry.h"
#include "support/test_services.h"
#include "support/text_files.h"

namespace korvane::support {

class TaskApp {
 protected:
  // Opens `project` as the current repository; analytics keep their files in `user_folder`.
  void open_app(const fs::path& project, const fs::path& user_folder) {
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(project));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    app_ = shell_;
    launcher_ = std::make_shared<RecordingLauncher>();
    use_launcher(*state_, launcher_);
    telemetry_ = std::make_shared<RecordingTelemetry>(user_folder);
    *state_->telemetry.lock() = telemetry_;
  }
  // Every monitor the state's services started ends before the project goes:
  // one still running would read a removed folder, or outlive the statics of
  // the test program at its exit. A tool call still waiting is closed, as at
  // the application's exit, so its parked request lets go of the state.
  void close_app() {
    if (!state_) return;
    EXPECT_TRUE(state_->services()->monitors->stop_and_join(std::chrono::seconds(60))) << "a monitor never ended";
    state_->close_pending_requests();
  }

  // The state.json of a task folder as the store reads it.
  static records::StateJson read_state_at(const fs::path& folder) {
    auto read = records::deserialize_state_json(read_text(folder / "state.json"));
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    return read.value_or(records::StateJson{});
  }
  static void write_state_at(const fs::path& folder, const records::StateJson& state) {
    write_text(folder / "state.json", records::serialize_state_json(state));
  }

  static std::vector<std::string> event_types(const records::StateJson& state) {
    std::vector<std::string> types;
    for (const auto& event : state.events) types.push_back(event.value("type", ""));
    return types;
  }

  // The payloads sent to the front end under `event`, after the queued main-thread work ran.
  std::vector<nlohmann::json> emitted(std::string_view event) const {
    shell_->run_pending();
    std::vector<nlohmann::json> payloads;
    for (const auto& emit : shell_->emits()) {
      if (emit.event == event) payloads.push_back(codec::parse_json(emit.payload_json).value_or(nlohmann::json()));
    }
    return payloads;
  }

  // A live session of `task_id` whose typed bytes land in the returned text.
  std::shared_ptr<std::string> add_session(const std::string& id, std::string_view stage, std::string_view task_id) {
    auto typed = std::make_shared<std::string>();
    auto session =
        std::make_shared<pty::PtySession>(id, std::string(task_id), std::string(stage), std::make_unique<IdleProcess>(),
                                          std::make_unique<RecordingInput>(typed));
    sessions_.push_back(session);
    auto manager = state_->pty_manager.lock();
    EXPECT_TRUE(manager->insert_session_with_limit(session));
    return typed;
  }

  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  platform::AppHandlePtr app_;
  std::shared_ptr<RecordingLauncher> launcher_;
  std::shared_ptr<RecordingTelemetry> telemetry_;
  std::vector<std::shared_ptr<pty::PtySession>> sessions_;
};

}  // namespace korvane::support
