// A real repository with .korvane/, a fresh application state behind an
// in-process event loop, a recording analytics client and a private home.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/project/interrupted_report_job.h"
#include "commands/project/opening_jobs.h"
#include "commands/project/open_project.h"
#include "commands/project/repository_scan_job.h"
#include "platform/frontend_emit/test_loop.h"
#include "git/presence/presence_heartbeat.h"
#include "store/state/state.h"
#include "support/recording_telemetry.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/git_fixture.h"

namespace korvane::commands::project::testing {

namespace fs = std::filesystem;

// The event loop shares ownership of the state, so the state lives at least as long as the loop
// does. The pointer is handed out as void, and whoever takes it must know the real type.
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
  // The base class runs first because home_ is built from its root_. Both variables are set before
  // the state is created, so code that looks them up from then on finds the test's own folder. The
  // recorder is kept in analytics_ as well as in the state, which lets opened_events() read what
  // was sent.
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
    forget_last_opened_project(*state_);
  }
  void TearDown() override {
    // An opening job or a scan still running would write into the next test's folders.
    end_opening_jobs(*state_);
    // An entry exists only once a status has been pushed into it, so back() never meets an empty
    // list. A folder at {"running"} is waited for; one at {"running", "completed"} is not.
    for (const auto& [path, statuses] : repository_scans()) {
      if (statuses.back() == "running") wait_for_repository_scan(path);
    }
    [[maybe_unused]] auto stopped = state_->stop_watcher();
    // This holds the lock on the context watcher while it is stopped and cleared. It is released
    // by hand before presence is stopped, so the later steps don't run under it. The pointer is
    // null when no such watcher was started.
    [[maybe_unused]] auto context = state_->context_watcher.lock();
    if (*context) {
      (*context)->stop();
      context->reset();
    }
    context.unlock();
    presence::stop_presence(*state_);
    app_->close();
    // The private home goes last, so that the stops above still run with it in place.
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
    // The comparison adds 1 or 0, so two "project.opened" events among five give 2.
    for (const auto& [event, properties] : analytics_->events()) count += event == "project.opened";
    return count;
  }
  // The statuses of each folder's repository scan, in the order they arrived.
  std::map<std::string, std::vector<std::string>> repository_scans() const {
    std::map<std::string, std::vector<std::string>> scans;
    for (const auto& delivery : app_->deliveries()) {
      if (delivery.event != kRepositoryScanEvent) continue;
      const auto payload = nlohmann::json::parse(delivery.payload_json);
      // The first status of a path creates its list. A payload without "path" or "status" makes
      // at() throw rather than count as an empty value.
      scans[payload.at("path").get<std::string>()].push_back(payload.at("status").get<std::string>());
    }
    return scans;
  }
  // The payload that ended the folder's scan; null when none came within a minute.
  nlohmann::json wait_for_repository_scan(const fs::path& folder) {
    // Deliveries are searched from the oldest, so for a folder scanned twice this returns the end
    // of the first scan. Any status other than "running" counts as an end, "failed" included.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      app_->wait_idle();
      for (const auto& delivery : app_->deliveries()) {
        if (delivery.event != kRepositoryScanEvent) continue;
        auto payload = nlohmann::json::parse(delivery.payload_json);
        if (payload.at("path") == folder.string() && payload.at("status") != "running") return payload;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // ADD_FAILURE marks the test as failed without leaving the function, so callers still get a
    // value, a null json, and TearDown can carry on with the next folder.
    ADD_FAILURE() << "the repository scan of " << folder << " did not end";
    return nullptr;
  }
  // The folder sits beside the repository under root_ and gets no .korvane, so a test can use it
  // as a project that was never initialised.
  fs::path plain_folder(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    worktree::testing::write_text(folder / "notes.txt", "plain\n");
    return folder;
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits: a regular file with mode 0100600 gives 0600.
    return info.st_mode & 0777;
  }

  fs::path home_;
  // These are optional because their values depend on home_, known only in SetUp, and because
  // TearDown has to end them at a chosen moment.
  std::optional<worktree::testing::ScopedEnv> home_env_;
  std::optional<worktree::testing::ScopedEnv> data_env_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<StateLoop> app_;
  std::shared_ptr<RecordingTelemetry> analytics_;
};

}  // namespace korvane::commands::project::testing
