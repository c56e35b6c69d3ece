// A task in a real repository with a bare origin, the application over it and
// the real launcher installed; `claude` is the stand-in agent CLI
// (tests/tools/fake-claude), first on PATH, which stays until stopped.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/launch/real_agent_launcher.h"
#include "pipeline/launch/stage_launch.h"
#include "platform/process_values/process_values.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_timings.h"
#include "records/task_state/state_json.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "support/task_app.h"
#include "git/worktree/task_worktree_fixture.h"
#include "support/test_services.h"

namespace korvane::agent_launch::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The task id of TaskWorktreeTest.
inline constexpr std::string_view kTask = "task-login-ab12";

// config.yaml with the base branch and, when given, a hand-written extra section.
inline std::string config_text(std::string_view extra = "") {
  // The extra text lands directly after the defaults section, so it has to bring its own
  // indentation: "  concurrency:\n    max_retries: 0\n" becomes a sibling of defaults under
  // korvane.
  return "korvane:\n  version: \"1\"\n  defaults:\n    base_branch: main\n" + std::string(extra);
}

class LaunchTest : public worktree::testing::TaskWorktreeTest, public support::TaskApp {
 protected:
  // The order matters: the repository and its config exist before the application opens on them,
  // and the services can be changed only once open_app has provided state_. Derived fixtures call
  // this first and then add their own settings.
  void SetUp() override {
    TaskWorktreeTest::SetUp();
    write(".korvane/config.yaml", config_text());
    commit_all("config");
    make_origin();
    folder_ = repo_ / ".korvane" / "tasks" / std::string(kTask);
    fs::create_directories(folder_);
    open_app(repo_, root_ / "user");
    support::change_services(*state_, [](app_services::Services& services) {
      services.launcher = real_agent_launcher();
      // Grace periods and polling are cut to fractions of a second so that stopping an agent does
      // not dominate a test's running time. Tests that depend on a longer grace or a short retry
      // backoff change these again.
      services.session_timings = {
          .agent_stop_grace = 200ms, .timeout_stop_grace = 200ms, .watchdog_period = 20ms, .leader_exit_drain = 100ms};
    });

    state_->services()->installed->context_drop_dir.set("/nonexistent/korvane-test-context");
    fs::create_directories(root_ / "bin");
    fs::create_symlink(fs::path(support::source_dir()) / "tests" / "tools" / "fake-claude", root_ / "bin" / "claude");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    env("PATH", (root_ / "bin").string() + ":" + std::getenv("PATH"));
    env("HOME", (root_ / "home").string());
    env("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    // Agents stay alive by default, so a test that needs an exit or a crash has to supply other
    // steps before it launches.
    env("FAKE_CLAUDE_STEPS", json::array({{{"waitForever", true}}}).dump());
    env("FAKE_CLAUDE_RECORD", std::nullopt);
    env("FAKE_CLAUDE_SCRIPT", std::nullopt);
    env("FAKE_CLAUDE_VERSION", std::nullopt);
  }

  void TearDown() override {
    // The sessions are copied out as shared pointers in a scope of their own, so the manager is
    // let go before the stops begin and each session stays valid even if the manager drops it
    // meanwhile.
    std::vector<std::shared_ptr<pty::PtySession>> all;
    {
      auto manager = state_->pty_manager.lock();
      for (const auto& [id, session] : manager->sessions()) all.push_back(session);
    }
    for (const auto& session : all) {
      pty::stop_session(*session);
      // A session without a child pid gives 0 here and has no process to wait for. For the others
      // the whole process session must be empty, so grandchildren count too.
      const pid_t leader = static_cast<pid_t>(session->launch().child_pid.value_or(0));
      if (leader > 0) {
        EXPECT_TRUE(support::eventually([&] { return support::running_in_session(leader).empty(); }));
      }
    }
    // The application closes while the test's environment still applies. The variables are then
    // undone from the newest back, so a name set twice ends at its first saved value.
    close_app();
    while (!env_.empty()) env_.pop_back();
    TaskWorktreeTest::TearDown();
  }

  void env(std::string name, std::optional<std::string> value) {
    env_.push_back(std::make_unique<support::ScopedEnv>(std::move(name), std::move(value)));
  }

  // The stand-in records its command line and working folder into `file`.
  void record_into(const fs::path& file) { env("FAKE_CLAUDE_RECORD", file.string()); }
  // This waits only for the file to exist. When a second agent records into the same path, the
  // caller has to poll the content, for instance the pid, to know whose record it reads.
  static json recorded(const fs::path& file) {
    EXPECT_TRUE(support::eventually([&] { return fs::exists(file); })) << file;
    return json::parse(support::read_text(file));
  }

  // The state exists only in memory until write_state puts it into the task folder, which launch
  // needs.
  records::StateJson task_state(std::string_view stage) const {
    records::StateJson state;
    state.id = std::string(kTask);
    state.status = "active";
    state.stage = std::string(stage);
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = "2026-01-01T00:00:00Z";
    return state;
  }
  void write_state(const records::StateJson& state) { write_state_at(folder_, state); }
  records::StateJson disk_state() const { return read_state_at(folder_); }
  std::string disk_text() const { return support::read_text(folder_ / "state.json"); }

  Result<agent_sessions::SessionStartResult> launch(std::string_view stage,
                                                    std::optional<std::string> mode = std::nullopt,
                                                    std::optional<std::string> resume = std::nullopt) {
    return start_stage_agent_core(app_, *state_, kTask, stage, std::move(mode), std::move(resume));
  }

  // An unknown id gives null, which lets tests poll both for a session to appear and for an ended
  // one to be gone.
  std::shared_ptr<pty::PtySession> session(const std::string& id) {
    auto found = state_->pty_manager.lock()->get_session(id);
    return found ? *found : nullptr;
  }
  std::size_t live_sessions() { return state_->pty_manager.lock()->count_live_sessions(); }

  fs::path folder_;
  std::vector<std::unique_ptr<support::ScopedEnv>> env_;
};

}  // namespace korvane::agent_launch::testing
