// A real repository with .korvane/, a fresh application state behind an
// in-process event loop, a recording analytics client and a private home.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/project/open_project.h"
#include "frontend_emit/test_loop.h"
#include "presence/presence_heartbeat.h"
#include "state/state.h"
#include "support/recording_telemetry.h"
#include "telemetry/telemetry.h"
#include "worktree/git_fixture.h"

namespace korvane::commands::project::testing {

namespace fs = std::filesystem;

class StateLoop : public TestLoop {
 public:
  explicit StateLoop(std::shared_ptr<state::AppState> state) : state_(std::move(state)) {}
  std::shared_ptr<void> managed_state() const override { return state_; }

 private:
  std::shared_ptr<state::AppState> state_;
};

using support::RecordingTelemetry;

class ProjectTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    home_ = root_ / "home";
    fs::create_directories(home_);
    home_env_.emplace("HOME", home_.string());
    data_env_.emplace("XDG_DATA_HOME", (home_ / "data").string());
    state_ = state::AppState::create();
    app_ = std::make_shared<StateLoop>(state_);
    analytics_ = std::make_shared<RecordingTelemetry>(fs::temp_directory_path());
    *state_->telemetry.lock() = analytics_;
    forget_last_opened_project();
  }
  void TearDown() override {
    [[maybe_unused]] auto stopped = state_->stop_watcher();
    [[maybe_unused]] auto context = state_->context_watcher.lock();
    if (*context) {
      (*context)->stop();
      context->reset();
    }
    context.unlock();
    presence::stop_presence(*state_);
    app_->close();
    home_env_.reset();
    data_env_.reset();
    GitRepoTest::TearDown();
  }

  std::optional<fs::path> open_root() {
    auto root = state_->current_repo_path();
    return root ? std::optional<fs::path>(*root) : std::nullopt;
  }
  std::size_t opened_events() const {
    std::size_t count = 0;
    for (const auto& [event, properties] : analytics_->events()) count += event == "project.opened";
    return count;
  }
  fs::path plain_folder(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    worktree::testing::write_text(folder / "notes.txt", "plain\n");
    return folder;
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }

  fs::path home_;
  std::optional<worktree::testing::ScopedEnv> home_env_;
  std::optional<worktree::testing::ScopedEnv> data_env_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<StateLoop> app_;
  std::shared_ptr<RecordingTelemetry> analytics_;
};

}  // namespace korvane::commands::project::testing
