// The exit steps against real process groups: grooming closes before anything,
// the monitors are stopped and joined before any session stops (one that
// outlasts the limit is logged and left), sessions get their stop first, the
// analytics end follows, and nothing of a session's group outlives the exit;
// every session's reader has ended when the quit returns; a tool call still
// waiting is answered and lets go of the state; the port
// file goes only when it is still this instance's; what this run's agents were
// started with goes at the quit, another running application's stays.
#include "app/exit_handling.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "agents/mcp_config/agent_mcp_config.h"
#include "agents/monitors/monitor_thread.h"
#include "agents/pty/interrupted_stages.h"
#include "agents/pty/system_prompt_file.h"
#include "agents/settings/agent_guard_settings.h"
#include "commands/project/interrupted_report_job.h"
#include "commands/project/opening_jobs.h"
#include "platform/proc_table.h"
#include "platform/containment/run_marks.h"
#include "store/app_services/installed_paths.h"
#include "support/scoped_env.h"
#include "base/logging/log_capture.h"
#include "pipeline/backlog_grooming/grooming_queue.h"
#include "platform/headless/headless_shell.h"
#include "agents/pty/posix_pty_input.h"
#include "agents/pty/posix_session_process.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/reader_tally.h"
#include "agents/pty/session_reader.h"
#include "platform/pty_posix.h"
#include "store/state/poison_lock.h"
#include "store/state/state.h"
#include "support/recording_telemetry.h"
#include "support/held_opening_jobs.h"
#include "support/session_processes.h"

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
  // The shell has set its trap: the console break is among the ignored signals.
  bool ignores_interrupt() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("SigIgn:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    return false;
  }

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

  // A task whose stage an agent of an earlier run left in progress: the report
  // of stages left running would mark it. Answers the task's folder.
  fs::path write_task_left_running() {
    const fs::path task = root_ / ".korvane" / "tasks" / "task-left-running";
    fs::create_directories(task);
    std::ofstream(task / "state.json")
        << R"({"id":"task-left-running","status":"active","stage":"implementation","phase":1,"totalPhases":3,)"
           R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z",)"
           R"("stages":{"implementation":{"status":"in_progress"}},)"
           R"("events":[{"type":"stage_agent_started","stage":"implementation","session_id":"gone",)"
           R"("timestamp":"2026-01-01T00:00:00Z"}]})";
    return task;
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
  ASSERT_TRUE(support::eventually(
      [&] { return agent1->ignores_interrupt() && agent2->ignores_interrupt() && run->ignores_interrupt(); }));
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
  // Each stop is the quit's, so the ends their readers record say the stage was cut short by it.
  auto manager = state_->pty_manager.lock();
  ASSERT_EQ(manager->sessions().size(), 3u);
  for (const auto& [id, session] : manager->sessions()) EXPECT_TRUE(session->ended_with_app_flag()->load()) << id;
}

// A session's reader reports its end through the logging pipeline and the
// state: the quit returns only once it has, or the program's teardown would
// run beside it. This reader is still at its end when the quit comes to wait
// for it (as a loaded machine may leave it), and it says when it is done.
TEST_F(ExitTest, TheQuitReturnsOnceEverySessionsReaderHasEnded) {
  ASSERT_TRUE(pty::wait_for_session_readers(60s)) << "a reader of an earlier test still runs";
  auto terminal = platform::PosixPty::spawn({.program = "sleep", .args = {"30"}});
  ASSERT_TRUE(terminal) << terminal.error();
  std::shared_ptr<platform::PosixPty> shared = std::move(*terminal);
  pty::SessionLaunch launch;
  launch.child_pid = static_cast<std::uint32_t>(shared->pid());
  auto session =
      std::make_shared<pty::PtySession>("s-read", "task-1", "implementation", pty::posix_session_process(shared),
                                        pty::posix_session_input(shared), std::move(launch), std::nullopt);
  ASSERT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session));
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  auto quit_waits = [capture] {
    for (const auto& event : capture->events())
      if (event.message == "[exit] waiting for the session readers still running") return true;
    return false;
  };
  std::mutex order_mutex;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard held(order_mutex);
    order.emplace_back(what);
  };
  std::atomic<bool> quit_returned = false;
  auto context = pty::reader_context_of(session, shared, nullptr);
  // The reader's end waits until the quit waits for it; a quit that does not wait
  // returns first, and then the reader ends after it.
  context.recover = [&](const pty::EndedSession&) {
    EXPECT_TRUE(support::eventually([&] { return quit_waits() || quit_returned.load(); }));
    note("the reader ended");
    return false;
  };
  ASSERT_TRUE(pty::start_session_reader(std::move(context)));
  session.reset();

  ExitServices patient = services();
  patient.reader_join_limit = 60s;
  {
    logging::ScopedThreadPipeline scoped(pipeline);
    run_exit_steps(*state_, patient);
  }
  note("the quit returned");
  quit_returned = true;
  // A quit that did not wait has left the reader running: it is let end before the check.
  EXPECT_TRUE(support::eventually([&] {
    std::lock_guard held(order_mutex);
    return order.size() == 2;
  }));
  EXPECT_TRUE(pty::wait_for_session_readers(60s));
  std::lock_guard held(order_mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"the reader ended", "the quit returned"}));
}

// A monitor polling once an hour: only the exit's stop ends its wait within
// the test, and it must be gone before the first session is stopped, or it
// would see its agent end and settle or relaunch it.
TEST_F(ExitTest, TheMonitorsEndBeforeAnySessionIsStopped) {
  add_session("s1", "implementation");
  auto shell = std::make_shared<platform::HeadlessShell>(state_);
  auto polling = std::make_shared<std::promise<void>>();
  ASSERT_TRUE(agent_monitors::start_monitor(shell, "hourly", [this, polling](agent_monitors::MonitorClock& clock) {
    polling->set_value();
    while (clock.wait(1h) != nullptr) {}
    log_.push_back("monitor ended");
  }));
  polling->get_future().wait();

  handle_run_event(shell, platform::RunEvent::Exit, services());
  backlog_grooming::reopen_grooming_after_exit();

  EXPECT_EQ(state_->services()->monitors->running(), 0u);
  EXPECT_EQ(log_, (std::vector<std::string>{"monitor ended", "stop graceful", "kill group"}));
  auto late = agent_monitors::start_monitor(shell, "late", [](agent_monitors::MonitorClock&) {});
  ASSERT_FALSE(late) << "a monitor started after the exit";
  EXPECT_EQ(late.error(), "Failed to start the late monitor: the monitors have been stopped");
}

// A monitor stuck inside a step holds the exit no longer than its limit: the
// remaining steps run, and what was left is logged.
TEST_F(ExitTest, AMonitorThatOutlastsTheLimitIsLoggedAndLeft) {
  GroupProcess* agent = add_session("s1", "implementation");
  auto shell = std::make_shared<platform::HeadlessShell>(state_);
  auto busy = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  ASSERT_TRUE(agent_monitors::start_monitor(
      shell, "stuck", [busy, released = release->get_future().share()](agent_monitors::MonitorClock&) {
        busy->set_value();
        released.wait();
      }));
  busy->get_future().wait();

  auto [pipeline, capture] = logging::LogCapture::pipeline();
  ExitServices limited = services();
  limited.monitor_join_limit = 50ms;
  {
    logging::ScopedThreadPipeline scoped(pipeline);
    run_exit_steps(*state_, limited);
  }
  backlog_grooming::reopen_grooming_after_exit();
  EXPECT_EQ(log_, (std::vector<std::string>{"stop graceful", "kill group"}));
  EXPECT_FALSE(agent->group_alive());
  const auto events = capture->events();
  auto warning = std::find_if(events.begin(), events.end(), [](const logging::CapturedEvent& event) {
    return event.level == logging::Level::Warn && event.target == "korvane_lib::app::exit";
  });
  ASSERT_NE(warning, events.end()) << "the monitor left running was not logged";
  EXPECT_EQ(warning->field("running"), "1");
  EXPECT_EQ(warning->field("limit_ms"), "50");

  release->set_value();
  EXPECT_TRUE(state_->services()->monitors->stop_and_join(1min)) << "the released monitor never ended";
}

// The agents are gone by then: what they still waited for ends as cancelled,
// and a wait asked for afterwards is refused rather than parked for good.
TEST_F(ExitTest, AWaitStillPendingIsClosed) {
  auto receiver = state_->register_pending_approval("r-1");
  ASSERT_TRUE(receiver) << receiver.error();
  run_exit_steps(*state_, services());
  backlog_grooming::reopen_grooming_after_exit();
  auto got = receiver->wait_for(0ms);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), oneshot::RecvError::closed);
  EXPECT_FALSE(state_->register_pending_approval("r-2")) << "a wait was parked after the exit";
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

TEST_F(ExitTest, TheRunsOwnAgentFilesGoAtTheQuitAndAnotherRunsStay) {
  fs::create_directories(root_ / "runtime");
  support::ScopedEnv home("HOME", (root_ / "home").string());
  support::ScopedEnv runtime("XDG_RUNTIME_DIR", (root_ / "runtime").string());
  // Written as the launch writes them; the token file, the prompt and the guard settings.
  auto config_folder = agent_mcp_config::agent_config_dir();
  ASSERT_TRUE(config_folder);
  auto config = agent_mcp_config::write_mcp_config_file(
      *config_folder, records::build_mcp_server_entry(4100, "implementation", "token-1"));
  ASSERT_TRUE(config) << config.error();
  auto prompt = pty::write_system_prompt_file("prompt");
  ASSERT_TRUE(prompt) << prompt.error();
  app_services::InstalledPaths installed;  // no status-line helper
  auto settings = agent_settings::write_agent_guard_settings("implementation", root_, "T-1", installed, true);
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_TRUE(*settings);
  // Another application that still runs (the test's parent), named as this version names runs.
  auto parent = platform::read_proc_entry(::getppid());
  ASSERT_TRUE(parent);
  const std::string other = std::to_string(::getppid()) + "-" + std::to_string(parent->start_time) + "-0a1b2c3d-" +
                            std::to_string(*platform::own_pid_namespace()) + "-" + platform::own_boot();
  const fs::path others = *config_folder / ("mcp-" + other + "-a1b2c3.json");
  std::ofstream(others) << "{}";

  run_exit_steps(*state_, services());

  EXPECT_FALSE(fs::exists(*config));
  EXPECT_FALSE(fs::exists(*prompt));
  EXPECT_FALSE(fs::exists(**settings));
  EXPECT_FALSE(fs::exists((**settings).parent_path())) << "the owner's emptied folder";
  EXPECT_TRUE(fs::exists(others));
}

// A quit while the opened project's report of stages left running is still at
// work ends it before the exit steps go on: nothing of it runs or writes past
// the exit.
TEST_F(ExitTest, AQuitEndsTheReportOfStagesLeftRunning) {
  const fs::path task = write_task_left_running();
  ASSERT_TRUE(state_->set_repo_path(root_));
  std::promise<void> reached;
  std::atomic<bool> let_go{false};
  pty::ScopedInterruptedReportStep step([&](const std::stop_token& stop) {
    reached.set_value();
    // Woken by the stop itself; the minute only bounds a report the exit never stops.
    (void)commands::project::wait_unless_stopped(stop, std::chrono::minutes(1));
    let_go = true;
  });
  auto shell = std::make_shared<platform::HeadlessShell>(state_);
  commands::project::start_interrupted_report(shell, state_);
  ASSERT_EQ(reached.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);

  handle_run_event(shell, platform::RunEvent::Exit, services());
  backlog_grooming::reopen_grooming_after_exit();
  EXPECT_TRUE(let_go) << "the report still ran after the exit";
  commands::project::end_opening_jobs(*state_);
  std::ifstream after(task / "state.json");
  const std::string text((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("stage_agent_crashed"), std::string::npos) << text;
}

// A quit ends the jobs of the last opening still waiting (the grooming resume,
// the curator refresh), and an opening still under way when the exit began
// starts none after it: neither a waiting job nor the report of stages left running.
TEST_F(ExitTest, AQuitEndsTheOpeningsJobsAndAnOpeningStillUnderWayStartsNone) {
  const fs::path task = write_task_left_running();
  ASSERT_TRUE(state_->set_repo_path(root_));
  std::atomic<int> reports{0};
  pty::ScopedInterruptedReportStep step([&](const std::stop_token&) { ++reports; });
  support::HeldOpeningJobs held;
  const auto job = [](std::stop_token stop) {
    (void)commands::project::wait_unless_stopped(stop, std::chrono::minutes(1));
  };
  ASSERT_TRUE(commands::project::start_opening_job(*state_, "grooming resume", job));
  ASSERT_TRUE(held.waiting(1));
  auto shell = std::make_shared<platform::HeadlessShell>(state_);

  handle_run_event(shell, platform::RunEvent::Exit, services());
  backlog_grooming::reopen_grooming_after_exit();
  EXPECT_EQ(held.stopped(), 1u) << "the job still waited after the exit";

  EXPECT_FALSE(commands::project::start_opening_job(*state_, "curator refresh", job));
  commands::project::start_interrupted_report(shell, state_);
  commands::project::end_opening_jobs(*state_);
  EXPECT_EQ(held.waits(), 1u) << "a job started after the exit";
  EXPECT_EQ(reports, 0) << "a report started after the exit";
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
