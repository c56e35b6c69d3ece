// The exit steps against real process groups: grooming closes before anything,
// sessions get their stop first,
// the analytics end follows, and nothing of a session's group outlives the
// exit; the port file goes only when it is still this instance's.
#include "app/exit_handling.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "pipeline/backlog_grooming/grooming_queue.h"
#include "platform/headless/headless_shell.h"
#include "agents/pty/pty_session.h"
#include "store/state/poison_lock.h"
#include "store/state/state.h"
#include "support/recording_telemetry.h"

extern char** environ;

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A session's process tree: a program that ignores the console break (the
// ignored signal survives the exec), leading its own process group.
class GroupProcess : public pty::SessionProcess {
 public:
  explicit GroupProcess(std::vector<std::string>* log) : log_(log) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    const char* argv[] = {"/bin/sh", "-c", "trap '' INT; exec sleep 30", nullptr};
    EXPECT_EQ(posix_spawn(&pid_, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ), 0);
    posix_spawnattr_destroy(&attr);
  }
  ~GroupProcess() override {
    ::kill(-pid_, SIGKILL);
    reap();
  }
  void begin_stop(pty::StopKind kind, std::chrono::milliseconds) override {
    log_->push_back(kind == pty::StopKind::graceful ? "stop graceful" : "stop immediate");
    ::kill(-pid_, SIGINT);
  }
  Result<void> kill_for_destroy(std::chrono::milliseconds) override {
    log_->push_back("kill group");
    ::kill(-pid_, SIGKILL);
    reap();
    return {};
  }
  bool group_alive() const { return ::kill(-pid_, 0) == 0; }
  pid_t pid() const { return pid_; }

 private:
  void reap() {
    if (reaped_) return;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) reaped_ = true;
  }
  std::vector<std::string>* log_;
  pid_t pid_ = 0;
  bool reaped_ = false;
};

class ExitTest : public ::testing::Test {
 protected:
  ExitTest()
      : state_(state::AppState::create()),
        root_(fs::temp_directory_path() / ("korvane-exit-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root_);
    fs::create_directories(root_ / ".korvane");
  }
  ~ExitTest() override { fs::remove_all(root_); }

  GroupProcess* add_session(const std::string& id, const std::string& stage) {
    auto process = std::make_unique<GroupProcess>(&log_);
    GroupProcess* raw = process.get();
    auto session = std::make_shared<pty::PtySession>(id, "task-1", stage, std::move(process));
    auto manager = state_->pty_manager.lock();
    EXPECT_TRUE(manager->insert_session_with_limit(session));
    return raw;
  }

  ExitServices services() {
    ExitServices s = default_exit_services();
    s.track_session_end = [this](std::shared_ptr<telemetry::TelemetryClient>) { log_.push_back("session end"); };
    return s;
  }

  void store_server(std::uint16_t port, std::string token) {
    auto [sender, receiver] = oneshot::channel<std::monostate>();
    ASSERT_TRUE(state_->store_mcp_handle(mcp::McpServerHandle{std::move(token), port, std::move(sender)}));
  }

  void write_port_file(const std::string& text) {
    std::ofstream(root_ / ".korvane" / ".mcp-port", std::ios::binary) << text;
  }

  std::shared_ptr<state::AppState> state_;
  fs::path root_;
  std::vector<std::string> log_;
};

TEST_F(ExitTest, SessionsStopThenAnalyticsEndsThenNoGroupOutlivesTheExit) {
  GroupProcess* agent1 = add_session("s1", "implementation");
  GroupProcess* agent2 = add_session("s2", "review");
  GroupProcess* run = add_session("s3", "run");
  // The analytics client is only handed through here; the exit steps never look inside.
  *state_->telemetry.lock() = std::make_shared<support::RecordingTelemetry>(root_);
  std::this_thread::sleep_for(50ms);  // the shells have set their traps
  ASSERT_TRUE(agent1->group_alive());

  auto shell = std::make_shared<platform::HeadlessShell>(state_);
  ASSERT_FALSE(backlog_grooming::grooming_closed_for_exit());
  handle_run_event(shell, platform::RunEvent::Exit, services());
  // The stopped agents' grooming monitors may launch nothing more.
  EXPECT_TRUE(backlog_grooming::grooming_closed_for_exit());
  backlog_grooming::reopen_grooming_after_exit();

  EXPECT_EQ(log_, (std::vector<std::string>{"stop graceful", "stop graceful", "stop immediate", "session end",
                                            "kill group", "kill group", "kill group"}));
  EXPECT_FALSE(agent1->group_alive());
  EXPECT_FALSE(agent2->group_alive());
  EXPECT_FALSE(run->group_alive());
}

TEST_F(ExitTest, OtherRunEventsDoNothing) {
  add_session("s1", "scope");
  auto shell = std::make_shared<platform::HeadlessShell>(state_);
  handle_run_event(shell, platform::RunEvent::Ready, services());
  handle_run_event(shell, platform::RunEvent::ExitRequested, services());
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(backlog_grooming::grooming_closed_for_exit());
}

TEST_F(ExitTest, APoisonedLockSkipsOnlyItsStep) {
  add_session("s1", "scope");
  testing::poison_lock(state_->pty_manager);
  *state_->telemetry.lock() = std::make_shared<support::RecordingTelemetry>(root_);
  run_exit_steps(*state_, services());
  EXPECT_EQ(log_, (std::vector<std::string>{"session end"}));
  // Without analytics the step does nothing.
  log_.clear();
  *state_->telemetry.lock() = nullptr;
  run_exit_steps(*state_, services());
  EXPECT_TRUE(log_.empty());
}

TEST_F(ExitTest, ThePortFileGoesOnlyWhileItIsStillThisInstances) {
  struct Case {
    const char* name;
    bool project_open;
    bool server;
    const char* content;  // null: no file
    bool deleted;
  };
  const Case cases[] = {
      {"own port and token", true, true, "4711\nsecret", true},
      {"another window's server", true, true, "5000\nother", false},
      {"same port, other token", true, true, "4711\nother", false},
      {"no server of ours", true, false, "4711\nsecret", false},
      {"no project open", false, true, "4711\nsecret", false},
      {"already deleted", true, true, nullptr, true},
  };
  for (const auto& c : cases) {
    state_ = state::AppState::create();
    if (c.project_open) {
      ASSERT_TRUE(state_->set_repo_path(root_));
    }
    if (c.server) store_server(4711, "secret");
    fs::remove(root_ / ".korvane" / ".mcp-port");
    if (c.content) write_port_file(c.content);
    run_exit_steps(*state_, services());
    EXPECT_EQ(!fs::exists(root_ / ".korvane" / ".mcp-port"), c.deleted) << c.name;
  }
}

}  // namespace
}  // namespace korvane::app
