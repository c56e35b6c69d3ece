// Terminal sessions led by the session reaper, with real processes: agents
// that ignore the hang-up and TERM, with helpers that left the session by
// setsid and double-forked, end with the session (stop, quit) and with the
// application however it dies (kill -9), with or without a cgroup; what a
// crash left behind is ended at the next start from the session records; and
// the command still sees its terminal, its signals and hands on its exit code.
#include "platform/containment/session_reaper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/ids.h"
#include "platform/containment/own_children.h"
#include "platform/pty_posix.h"
#include "platform/containment/session_containment.h"
#include "support/build_paths.h"
#include "support/bystanders.h"
#include "support/host_program.h"
#include "support/namespace_host.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

extern char** environ;

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::eventually;
using support::read_text;
using support::write_text;

// Four helpers that ignore HUP and TERM and keep editing the folder: two that
// left the session with setsid and whose parent ended at once (their parent
// chain leads to init, not to the agent), one orphaned in the session, one the
// agent's own child. The agent ignores HUP and TERM as well.
constexpr std::string_view kWorker =
    "trap '' HUP TERM\n"
    "echo $$ >> \"$DIR/workers\"\n"
    "while :; do echo edit >> \"$DIR/edits\"; sleep 0.05; done\n";
constexpr std::string_view kAgent =
    "trap '' HUP TERM\n"
    "setsid sh -c 'sh \"$DIR/worker.sh\" & exit 0' &\n"
    "setsid sh -c 'sh \"$DIR/worker.sh\" & exit 0' &\n"
    "( sh \"$DIR/worker.sh\" & )\n"
    "sh \"$DIR/worker.sh\" &\n"
    "until [ -f \"$DIR/workers\" ] && [ $(wc -l < \"$DIR/workers\") -ge 4 ]; do sleep 0.01; done\n"
    "echo > \"$DIR/ready\"\n"
    "while :; do sleep 1; done\n";

// Every process whose environment carries `mark`: all an agent started.
std::vector<pid_t> processes_marked(const std::string& mark) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (pid == ::getpid() || !support::is_running(pid)) continue;
    if (read_text(entry.path() / "environ").find(mark) != std::string::npos) found.push_back(pid);
  }
  return found;
}

std::vector<pid_t> workers_of(const fs::path& folder) { return support::pids_in_file(folder / "workers"); }

class SessionReaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records_ = dir_.path() / "records";
    fs::create_directories(records_);
    mark_ = "KORVANE_REAPER_TEST_MARK=" + new_ulid_lower();
    ::putenv(mark_.data());
    use_session_reaper(SessionReaperSetup{.launcher = launcher(), .records = records_});
  }
  void TearDown() override {
    use_session_reaper(std::nullopt);
    // Whatever a failed check left running.
    for (pid_t pid : processes_marked(mark_)) ::kill(pid, SIGKILL);
    ::unsetenv("KORVANE_REAPER_TEST_MARK");
    if (host_ > 0) {
      ::kill(host_, SIGKILL);
      ::waitpid(host_, nullptr, 0);
    }
    if (host_output_) std::fclose(host_output_);
  }

  static std::string launcher() { return support::build_bin_dir() + "/korvane"; }

  // A folder with the agent and its helper scripts.
  fs::path agent_folder(const std::string& name) {
    const fs::path folder = dir_.path() / name;
    write_text(folder / "agent.sh", std::string(kAgent));
    write_text(folder / "worker.sh", std::string(kWorker));
    return folder;
  }

  bool all_gone() {
    return eventually([&] { return processes_marked(mark_).empty(); });
  }

  std::unique_ptr<PosixPty> start_agent(const fs::path& folder, bool cgroup = false) {
    auto terminal = PosixPty::spawn({.program = "sh",
                                     .args = {(folder / "agent.sh").string()},
                                     .env_set = {{"DIR", folder.string()}},
                                     .contain_in_cgroup = cgroup});
    EXPECT_TRUE(terminal) << terminal.error();
    if (!terminal) return nullptr;
    EXPECT_TRUE(eventually([&] { return fs::exists(folder / "ready"); }));
    return std::move(*terminal);
  }

  // The stand-in application over `folders`; the leader pid and cgroup flag of each session.
  std::vector<std::pair<pid_t, bool>> start_host(const std::vector<fs::path>& folders, bool cgroup) {
    std::vector<std::string> args = {support::build_bin_dir() + "/session_host", launcher(), records_.string(),
                                     cgroup ? "1" : "0"};
    for (const auto& folder : folders) args.push_back(folder.string());
    auto host = support::start_host_program(std::move(args));
    EXPECT_GT(host.pid, 0);
    host_ = host.pid;
    host_input_ = host.input;
    std::vector<std::pair<pid_t, bool>> sessions;
    FILE* lines = host.output;
    for (std::size_t index = 0; index < folders.size(); ++index) {
      int pid = 0, contained = 0;
      if (std::fscanf(lines, "%d %d", &pid, &contained) != 2) break;
      sessions.emplace_back(pid, contained == 1);
    }
    host_output_ = lines;
    EXPECT_EQ(sessions.size(), folders.size());
    for (const auto& folder : folders) EXPECT_TRUE(eventually([&] { return fs::exists(folder / "ready"); }));
    return sessions;
  }

  void kill_host() {
    ASSERT_EQ(::kill(host_, SIGKILL), 0);
    ::waitpid(host_, nullptr, 0);
    host_ = -1;
    ::close(host_input_);
  }

  // Has the stand-in's collector take a look now, and waits for it.
  bool host_looked() {
    if (::write(host_input_, "look\n", 5) != 5) return false;
    char word[16] = {};
    return std::fscanf(host_output_, " %15s", word) == 1 && std::string_view(word) == "looked";
  }

  support::TempFolder dir_;
  fs::path records_;
  std::string mark_;
  pid_t host_ = -1;
  int host_input_ = -1;
  FILE* host_output_ = nullptr;
};

TEST_F(SessionReaperTest, EverythingAnAgentStartedDiesWhenTheApplicationIsKilled) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  for (bool cgroup : {false, true}) {
    SCOPED_TRACE(cgroup ? "with a session cgroup where one can be made" : "without a cgroup");
    const auto first = agent_folder(cgroup ? "c1" : "p1");
    const auto second = agent_folder(cgroup ? "c2" : "p2");
    auto sessions = start_host({first, second}, cgroup);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_FALSE(sessions[0].second && !cgroup);
    for (std::size_t index = 0; index < 2; ++index) {
      auto workers = workers_of(index == 0 ? first : second);
      ASSERT_EQ(workers.size(), 4u);
      // The setsid helpers truly left the agent's session.
      EXPECT_EQ(std::count_if(workers.begin(), workers.end(),
                              [&](pid_t pid) { return ::getsid(pid) != sessions[index].first; }),
                2);
    }
    ASSERT_GE(processes_marked(mark_).size(), 2u * 6);

    kill_host();
    EXPECT_TRUE(all_gone()) << processes_marked(mark_).size() << " processes left";
    // The next start finds only records of sessions already ended, and clears them.
    auto leftover = end_leftover_sessions(records_, launcher());
    EXPECT_EQ(leftover.size(), 2u);
    for (const auto& session : leftover) EXPECT_EQ(session.processes_killed, 0u);
    EXPECT_TRUE(fs::is_empty(records_));
  }
  EXPECT_TRUE(bystanders.untouched());
}

TEST_F(SessionReaperTest, TheNextStartEndsWhatACrashLeftAndSparesLiveApplications) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  for (bool cgroup : {false, true}) {
    SCOPED_TRACE(cgroup ? "with a session cgroup where one can be made" : "without a cgroup");
    const auto folder = agent_folder(cgroup ? "killed-c" : "killed-p");
    auto sessions = start_host({folder}, cgroup);
    ASSERT_EQ(sessions.size(), 1u);
    const auto workers = workers_of(folder);
    // Two of them left the session by setsid.
    EXPECT_EQ(
        std::count_if(workers.begin(), workers.end(), [&](pid_t pid) { return ::getsid(pid) != sessions[0].first; }),
        2);
    // The reaper itself killed first (as the out-of-memory killer might): nothing
    // is there to end the tree when the application dies.
    ASSERT_EQ(::kill(sessions[0].first, SIGKILL), 0);
    kill_host();
    ASSERT_FALSE(processes_marked(mark_).empty());

    // A session of this (running) process is another window's: it is left alone.
    auto own = start_agent(agent_folder(cgroup ? "own-c" : "own-p"));
    ASSERT_TRUE(own);

    auto leftover = end_leftover_sessions(records_, launcher());
    ASSERT_EQ(leftover.size(), 1u);
    EXPECT_EQ(leftover[0].reaper, sessions[0].first);
    // The agent, its helpers and the helpers that left the session: past a
    // reaper's death the session's mark still finds them, with or without a cgroup.
    EXPECT_GE(leftover[0].processes_killed, 6u);
    for (pid_t worker : workers) EXPECT_TRUE(eventually([&] { return !support::is_running(worker); }, 20s));
    EXPECT_TRUE(support::is_running(own->pid()));
    EXPECT_EQ(std::distance(fs::directory_iterator(records_), fs::directory_iterator()), 1);

    own.reset();
    EXPECT_TRUE(all_gone());
    EXPECT_TRUE(fs::is_empty(records_));  // the record goes with the reaped session
  }
  EXPECT_TRUE(bystanders.untouched());
}

TEST_F(SessionReaperTest, AReaperKilledAloneLeavesNothingOnceTheApplicationQuits) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  const auto folder = agent_folder("reaper-alone");
  auto sessions = start_host({folder}, false);
  ASSERT_EQ(sessions.size(), 1u);
  const auto workers = workers_of(folder);
  ASSERT_EQ(workers.size(), 4u);
  ASSERT_EQ(::kill(sessions[0].first, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return !support::is_running(sessions[0].first); }));
  ::close(host_input_);
  int status = 0;
  ASSERT_EQ(::waitpid(host_, &status, 0), host_);
  host_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (pid_t worker : workers) EXPECT_TRUE(eventually([&] { return !support::is_running(worker); })) << worker;
  EXPECT_TRUE(all_gone()) << processes_marked(mark_).size() << " processes left";
  // The next start has nothing left to end.
  for (const auto& session : end_leftover_sessions(records_, launcher())) EXPECT_EQ(session.processes_killed, 0u);
  EXPECT_TRUE(bystanders.untouched());
}

// A helper that clears both marks, leaves the session by setsid and whose
// parent ended at once, with no cgroup to hold it: while the reaper runs it is
// the reaper's; once the reaper is killed alone it is adopted by the
// application with nothing on it to tell whose it is. The session's stop, the
// reaper's end noticed, and the quit end it all the same.
TEST_F(SessionReaperTest, AHelperThatClearedItsMarksEndsWithItsSessionOnceItsReaperWasKilled) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  constexpr std::string_view kHidingAgent =
      "trap '' HUP TERM\n"
      "( env -u KORVANE_RUN -u KORVANE_SESSION setsid sh -c "
      "'trap \"\" HUP TERM; echo $$ >> \"$DIR/workers\"; while :; do sleep 1; done' & )\n"
      "until [ -s \"$DIR/workers\" ]; do sleep 0.01; done\n"
      "echo > \"$DIR/ready\"\n"
      "while :; do sleep 1; done\n";
  // The test process stands in for the application here: orphans come to it, as to the application.
  ASSERT_TRUE(become_subreaper(1h));
  enum class End { stop, reaper_end_noticed, host_quit };
  for (End end : {End::stop, End::reaper_end_noticed, End::host_quit}) {
    SCOPED_TRACE(static_cast<int>(end));
    const auto folder = agent_folder("hiding" + std::to_string(static_cast<int>(end)));
    write_text(folder / "agent.sh", std::string(kHidingAgent));
    std::unique_ptr<PosixPty> terminal;
    pid_t reaper = 0;
    if (end == End::host_quit) {
      auto sessions = start_host({folder}, false);
      ASSERT_EQ(sessions.size(), 1u);
      reaper = sessions[0].first;
      ASSERT_TRUE(host_looked());
    } else {
      terminal = start_agent(folder);
      ASSERT_TRUE(terminal);
      reaper = terminal->pid();
      look_at_watched_descendants();
    }
    const auto hidden = workers_of(folder);
    ASSERT_EQ(hidden.size(), 1u);
    ASSERT_NE(::getsid(hidden[0]), ::getsid(reaper));
    const std::string environment = read_text("/proc/" + std::to_string(hidden[0]) + "/environ");
    ASSERT_EQ(environment.find("KORVANE_RUN="), std::string::npos);
    ASSERT_EQ(environment.find("KORVANE_SESSION="), std::string::npos);

    ASSERT_EQ(::kill(reaper, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return !support::is_running(reaper); }));
    ASSERT_TRUE(support::is_running(hidden[0]));
    if (end == End::stop) {
      EXPECT_TRUE(terminal->tree()->terminate_and_wait(5s));
    } else if (end == End::reaper_end_noticed) {
      EXPECT_TRUE(terminal->tree()->reap());
    } else {
      ::close(host_input_);
      ASSERT_EQ(::waitpid(host_, nullptr, 0), host_);
      host_ = -1;
    }
    EXPECT_TRUE(eventually([&] { return !support::is_running(hidden[0]); })) << "the helper outlived its session";
    terminal.reset();
    EXPECT_TRUE(all_gone());
  }
  EXPECT_TRUE(bystanders.untouched());
}

TEST_F(SessionReaperTest, StopAndQuitWithoutACgroupEndHelpersThatLeftTheSession) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  enum class End { kill_session, terminate_and_wait, drop, host_quit };
  for (End end : {End::kill_session, End::terminate_and_wait, End::drop, End::host_quit}) {
    SCOPED_TRACE(static_cast<int>(end));
    const auto folder = agent_folder("end" + std::to_string(static_cast<int>(end)));
    if (end == End::host_quit) {
      ASSERT_EQ(start_host({folder}, false).size(), 1u);
      ::close(host_input_);
      int status = 0;
      ASSERT_EQ(::waitpid(host_, &status, 0), host_);
      host_ = -1;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      auto terminal = start_agent(folder);
      ASSERT_TRUE(terminal);
      ASSERT_FALSE(terminal->tree()->cgroup());
      if (end == End::kill_session) terminal->kill_session();
      if (end == End::terminate_and_wait) {
        EXPECT_TRUE(terminal->tree()->terminate_and_wait(5s));
      }
      if (end != End::drop) {
        EXPECT_TRUE(all_gone());
        EXPECT_EQ(terminal->wait_exit(5s).value(), std::optional<int>(128 + SIGKILL));
      }
      terminal.reset();
    }
    EXPECT_TRUE(all_gone()) << processes_marked(mark_).size() << " processes left";
    EXPECT_TRUE(fs::is_empty(records_));
  }
  EXPECT_TRUE(bystanders.untouched());
}

// The exit ends its sessions and never drops them: the record and the
// session cgroup go with the end all the same.
TEST_F(SessionReaperTest, AnEndedSessionLeavesNoRecordNorCgroupThoughItIsNeverDropped) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  for (bool cgroup : {false, true}) {
    SCOPED_TRACE(cgroup ? "with a session cgroup where one can be made" : "without a cgroup");
    auto terminal = start_agent(agent_folder(cgroup ? "kept-c" : "kept-p"), cgroup);
    ASSERT_TRUE(terminal);
    const auto folder = terminal->tree()->cgroup();
    EXPECT_FALSE(fs::is_empty(records_));
    if (folder) {
      EXPECT_TRUE(fs::is_directory(*folder));
    }

    EXPECT_TRUE(terminal->tree()->terminate_and_wait(5s));

    EXPECT_TRUE(all_gone());
    EXPECT_TRUE(fs::is_empty(records_));
    if (folder) {
      EXPECT_FALSE(fs::exists(*folder)) << *folder;
    }
    EXPECT_EQ(terminal->wait_exit(5s).value(), std::optional<int>(128 + SIGKILL));
    terminal.reset();
  }
  EXPECT_TRUE(bystanders.untouched());
}

// An agent that ends on its own, leaving a helper that double-forked out of its
// session: the reap ends the helper and takes the session cgroup away then, not
// only when the session is dropped, which the exit never does.
TEST_F(SessionReaperTest, ASessionThatEndsOnItsOwnTakesItsCgroupAwayAtItsReap) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  const fs::path folder = dir_.path() / "ends";
  write_text(folder / "agent.sh",
             "(setsid sh -c 'echo $$ > \"$DIR/helper\"; exec sleep 300' &)\n"
             "while [ ! -s \"$DIR/helper\" ]; do sleep 0.01; done\n"
             "exit 3\n");
  auto terminal = PosixPty::spawn({.program = "sh",
                                   .args = {(folder / "agent.sh").string()},
                                   .env_set = {{"DIR", folder.string()}},
                                   .contain_in_cgroup = true});
  ASSERT_TRUE(terminal) << terminal.error();
  const auto cgroup = (*terminal)->tree()->cgroup();
  if (!cgroup) GTEST_SKIP() << "no writable cgroup v2 hierarchy here";

  ASSERT_EQ((*terminal)->wait_exit(20s).value(), std::optional<int>(3));

  // As the session's reader does once the agent has ended.
  EXPECT_EQ((*terminal)->tree()->reap().value(), 3);

  EXPECT_FALSE(fs::exists(*cgroup)) << *cgroup;
  EXPECT_TRUE(all_gone());
  EXPECT_TRUE(fs::is_empty(records_));
  EXPECT_TRUE(bystanders.untouched());
}

TEST_F(SessionReaperTest, TheCommandKeepsItsTerminalItsSignalsAndItsExitCode) {
  struct Case {
    std::string script;
    std::string input;  // written to the terminal once the command is ready
    void (PosixPty::*action)();
    int code;
  };
  const auto ready = dir_.path() / "ready";
  const std::string announce = "echo > \"" + ready.string() + "\"; ";
  const auto helper = dir_.path() / "helper";
  const std::vector<Case> cases = {
      {"[ -t 0 ] && [ \"$(ps -o tpgid= -p $$)\" -eq \"$(ps -o pgid= -p $$)\" ] && exit 3; exit 9", "", nullptr, 3},
      {"kill -KILL $$", "", nullptr, 128 + SIGKILL},
      {"trap 'exit 7' INT; " + announce + "while :; do sleep 0.05; done", "", &PosixPty::interrupt, 7},
      {"trap 'exit 6' INT; " + announce + "while :; do sleep 0.05; done", "\x03", nullptr, 6},
      {"trap 'exit 5' TERM; " + announce + "while :; do sleep 0.05; done", "", &PosixPty::terminate, 5},
      {"read line; exit $line", "4\n", nullptr, 4},
      // A helper orphaned to the reaper ends first, with a code of its own: its exit
      // is reaped and dropped, and the command, which waits for that, hands on its own.
      {"( sh -c 'exit 7' & echo $! > \"" + helper.string() + "\" ); pid=$(cat \"" + helper.string() +
           "\"); while kill -0 $pid 2>/dev/null; do sleep 0.01; done; exit 3",
       "", nullptr, 3},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(check.script);
    fs::remove(ready);
    auto terminal = PosixPty::spawn({.program = "sh", .args = {"-c", check.script}});
    ASSERT_TRUE(terminal) << terminal.error();
    const bool waits = check.script.find("ready") != std::string::npos;
    if (waits) {
      ASSERT_TRUE(eventually([&] { return fs::exists(ready); }));
    }
    if (!check.input.empty()) {
      ASSERT_TRUE((*terminal)->write(check.input));
    }
    if (check.action) ((**terminal).*check.action)();
    EXPECT_EQ((*terminal)->wait_exit(20s).value(), std::optional<int>(check.code));
  }
  auto output = PosixPty::spawn({.program = "printf", .args = {"hello"}});
  ASSERT_TRUE(output) << output.error();
  std::string seen;
  eventually([&] {
    seen += (*output)->read_some(100ms).value_or("");
    return seen.find("hello") != std::string::npos;
  });
  EXPECT_NE(seen.find("hello"), std::string::npos);
  output->reset();

  auto missing = PosixPty::spawn({.program = "/nonexistent/agent"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to start /nonexistent/agent: No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_empty(records_));
}

}  // namespace
}  // namespace korvane::platform
