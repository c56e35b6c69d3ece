// Children of the process runner end with the application however it ends: a
// probe that hangs with a child, a helper that left its session by setsid, a
// double-forked one and one that also cleared the run's marks all go when the
// application quits or is killed with kill -9 (its run guardian and the
// probe's own reaper end them); every child carries the run's mark and
// a detached start carries none; what carries the mark of a run that ended is
// found and ended by the mark alone; and the application as a subreaper reaps
// the orphans it adopts, never a child a runner waits for.
#include "platform/containment/run_guardian.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/ids.h"
#include "platform/containment/own_children.h"
#include "platform/proc_table.h"
#include "platform/process.h"
#include "platform/containment/run_marks.h"
#include "support/build_paths.h"
#include "support/bystanders.h"
#include "support/host_program.h"
#include "support/namespace_host.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::eventually;

// A probe that never answers: its child, a setsid helper whose parent left at
// once (its chain leads to the subreaper, not to the probe), a double-forked
// helper, and one that also cleared the run's marks (no scan of marks finds
// it); every one ignores HUP and TERM and writes its pid.
constexpr std::string_view kHelper = "trap '' HUP TERM; echo $$ >> \"$PIDS\"; while :; do sleep 1; done\n";
constexpr std::string_view kProbe =
    "trap '' HUP TERM; echo $$ >> \"$PIDS\"\n"
    "sh \"$DIR/helper.sh\" &\n"
    "setsid sh -c 'sh \"$DIR/helper.sh\" & exit 0' &\n"
    "( sh \"$DIR/helper.sh\" & )\n"
    "( env -u KORVANE_RUN -u KORVANE_SESSION setsid sh \"$DIR/helper.sh\" & )\n"
    "while :; do sleep 1; done\n";

class RunContainmentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Whatever a failed check left running.
    for (pid_t pid : started_) ::kill(pid, SIGKILL);
    if (host_ > 0) {
      ::kill(host_, SIGKILL);
      ::waitpid(host_, nullptr, 0);
    }
  }

  // The stand-in application running `script`; its input's write end.
  void start_host(const std::string& script) {
    auto host = support::start_host_program(
        {support::build_bin_dir() + "/runner_host", support::build_bin_dir() + "/korvane", script});
    ASSERT_GT(host.pid, 0);
    host_ = host.pid;
    host_input_ = host.input;
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, host.output), nullptr);
    std::fclose(host.output);
    EXPECT_STREQ(line, "started\n");
  }

  void end_host(bool crash) {
    if (crash) {
      ASSERT_EQ(::kill(host_, SIGKILL), 0);
    }
    ::close(host_input_);
    int status = 0;
    ASSERT_EQ(::waitpid(host_, &status, 0), host_);
    host_ = -1;
  }

  support::TempFolder dir_;
  pid_t host_ = -1;
  int host_input_ = -1;
  std::vector<pid_t> started_;
};

TEST_F(RunContainmentTest, AHangingProbeAndItsHelpersEndWithTheApplicationHoweverItEnds) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  for (bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "kill -9" : "quit");
    const fs::path pids = dir_.path() / (crash ? "crash" : "quit");
    support::write_text(dir_.path() / "helper.sh", std::string(kHelper));
    support::write_text(dir_.path() / "probe.sh", std::string(kProbe));
    start_host("PIDS='" + pids.string() + "' DIR='" + dir_.path().string() + "' exec sh '" +
               (dir_.path() / "probe.sh").string() + "'");
    ASSERT_TRUE(eventually([&] { return support::pids_in_file(pids).size() == 5; }));
    started_ = support::pids_in_file(pids);
    // The setsid helper truly left the probe's session.
    int sessions_left = 0;
    for (pid_t pid : started_) sessions_left += ::getsid(pid) != ::getsid(started_[0]) ? 1 : 0;
    EXPECT_EQ(sessions_left, 2);
    for (pid_t pid : started_) ASSERT_TRUE(support::is_running(pid)) << pid;

    end_host(crash);
    for (pid_t pid : started_)
      EXPECT_TRUE(eventually([&] { return !support::is_running(pid); })) << pid << " still runs";
  }
  EXPECT_TRUE(bystanders.untouched());
}

TEST_F(RunContainmentTest, EveryChildCarriesTheRunMarkAndADetachedStartNone) {
  auto result = run_process({.program = "sh",
                             .args = {"-c", "printf %s \"$KORVANE_RUN|$KORVANE_SESSION\""},
                             .env_set = {{"KORVANE_RUN", "1-1"}, {"KORVANE_SESSION", "x"}}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out, own_run_mark() + "|");
  auto run = parse_run_mark(own_run_mark());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->application, ::getpid());
  EXPECT_TRUE(run_is_live(*run));
  EXPECT_FALSE(run_is_live({.application = run->application, .application_start = run->application_start + 1}));

  auto detached = spawn_detached({.program = "sleep", .args = {"30"}});
  ASSERT_TRUE(detached) << detached.error();
  const auto pid = static_cast<pid_t>(*detached);
  started_.push_back(pid);
  ASSERT_TRUE(
      eventually([&] { return support::read_text("/proc/" + std::to_string(pid) + "/cmdline").starts_with("sleep"); }));
  EXPECT_FALSE(processes_with_variable(kRunMarkVariable).contains(pid));
}

TEST_F(RunContainmentTest, WhatCarriesAnEndedRunsMarkIsFoundAndEndedByTheMarkAlone) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  // A run that has ended: a process that exited, so its pid and start time name nobody.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string mark = std::to_string(gone) + "-1";
  ASSERT_FALSE(run_is_live(*parse_run_mark(mark)));
  const fs::path pids = dir_.path() / "pids";
  // The helpers left for init as a crash leaves them: the shell that started them has exited.
  auto started = run_process({.program = "sh",
                              .args = {"-c", "setsid sh -c 'sh -c \"echo \\$\\$ >> " + pids.string() +
                                                 "; exec sleep 300\" & exit 0'; sh -c 'echo $$ >> " + pids.string() +
                                                 "; exec sleep 300' & exit 0"}});
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(eventually([&] { return support::pids_in_file(pids).size() == 2; }));
  started_ = support::pids_in_file(pids);
  // They carry this run's mark (the runner's); as a dead run's they are told apart by value.
  EXPECT_EQ(processes_marked(kRunMarkVariable, own_run_mark()).count(started_[0]), 1u);
  EXPECT_EQ(end_marked_processes(kRunMarkVariable, mark), 0u);
  for (pid_t pid : started_) EXPECT_TRUE(support::is_running(pid));
  EXPECT_GE(end_marked_processes(kRunMarkVariable, own_run_mark()), 2u);
  for (pid_t pid : started_) EXPECT_TRUE(eventually([&] { return !support::is_running(pid); }, 20s));
  EXPECT_TRUE(bystanders.untouched());
}

// The run guardian as the only help: the stand-in runs in a pid namespace of
// its own, where no other korvane start's sweep can end what it leaves (nor
// sees the processes there as its to judge), and the probe runs plain, with
// no reaper of its own (the helper that cleared its marks is beyond any
// guardian, and goes with the namespace). The guardian is killed seven
// times and started again each time; then the quit ends the probe's tree.
TEST_F(RunContainmentTest, AGuardianAloneEndsItsRunAndIsStartedAgainEachTimeItDies) {
  if (!support::own_pid_namespaces_for_hosts_work()) GTEST_SKIP() << "no pid namespace of its own can be had here";
  const std::string value = new_ulid_lower();
  ASSERT_EQ(::setenv("KORVANE_GUARDIAN_TEST_MARK", value.c_str(), 1), 0);
  const std::string entry = "KORVANE_GUARDIAN_TEST_MARK=" + value;
  const fs::path pids = dir_.path() / "pids";
  support::write_text(dir_.path() / "helper.sh", std::string(kHelper));
  support::write_text(dir_.path() / "probe.sh", std::string(kProbe));
  auto host = support::start_in_own_pid_namespace({support::build_bin_dir() + "/runner_host",
                                                   support::build_bin_dir() + "/korvane",
                                                   "PIDS='" + pids.string() + "' DIR='" + dir_.path().string() +
                                                       "' exec sh '" + (dir_.path() / "probe.sh").string() + "'",
                                                   "plain"});
  ::unsetenv("KORVANE_GUARDIAN_TEST_MARK");
  ASSERT_GT(host.pid, 0);
  const support::PidNamespaceEnd ends(host.pid);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, host.output), nullptr);
  std::fclose(host.output);
  ASSERT_STREQ(line, "started\n");
  ASSERT_TRUE(eventually([&] { return support::pids_in_file(pids).size() == 5; }));
  // Pids inside read otherwise: the run's processes are the ones its pids file names,
  // found here by their pid inside, and of them those that carry the run's mark (the
  // helper that cleared it goes with the namespace). A shell forking for its `sleep 1`
  // carries the mark too, but is none of them.
  const auto written = support::pids_in_file(pids);
  std::vector<pid_t> run;
  for (pid_t pid : support::running_with_environment(entry, "KORVANE_RUN="))
    if (std::ranges::find(written, support::pid_in_own_namespace(pid)) != written.end()) run.push_back(pid);
  EXPECT_EQ(run.size(), 4u);
  auto guardian = [&]() -> pid_t {
    for (pid_t pid : support::running_with_environment(entry))
      if (support::read_text("/proc/" + std::to_string(pid) + "/cmdline").find(kRunGuardianWord) != std::string::npos)
        return pid;
    return -1;
  };
  for (int death = 1; death <= 7; ++death) {
    SCOPED_TRACE("death " + std::to_string(death));
    pid_t before = -1;
    ASSERT_TRUE(eventually([&] { return (before = guardian()) > 0; }));
    ASSERT_EQ(::kill(before, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] {
      const pid_t now = guardian();
      return now > 0 && now != before;
    })) << "the guardian was not started again";
  }
  for (pid_t pid : run) ASSERT_TRUE(support::is_running(pid)) << pid;

  ::close(host.input);
  for (pid_t pid : run) EXPECT_TRUE(eventually([&] { return !support::is_running(pid); })) << pid << " still runs";
}

// The zombie children of `self` other than `except`.
std::vector<pid_t> ended_children(pid_t self, pid_t except) {
  std::vector<pid_t> found;
  for (const auto& [pid, entry] : scan_processes())
    if (entry.parent == self && is_ended_state(entry.state) && pid != except) found.push_back(pid);
  return found;
}

TEST_F(RunContainmentTest, TheSubreaperReapsAdoptedOrphansButNeverARunnersOwnChild) {
  // In a child of the test, so the test process itself stays no subreaper.
  const pid_t subreaper = ::fork();
  ASSERT_GE(subreaper, 0);
  if (subreaper == 0) {
    const pid_t self = ::getpid();
    if (!become_subreaper(std::chrono::hours(1))) _exit(10);
    const pid_t own = ::fork();
    if (own == 0) _exit(0);
    const OwnChildScope waited_for(own);
    // A helper whose parent ends at once: adopted here, and it ends too.
    auto started = run_process({.program = "sh", .args = {"-c", "sh -c 'exit 0' & exit 0"}});
    if (!started) _exit(11);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (ended_children(self, own).empty() || !is_ended_state(read_proc_entry(own)->state)) {
      if (std::chrono::steady_clock::now() > deadline) _exit(12);
      std::this_thread::sleep_for(10ms);
    }
    // The first look only notes the ended children; the next reaps the adopted one.
    if (collect_adopted_children() != 0) _exit(13);
    if (collect_adopted_children() != 1) _exit(14);
    if (!ended_children(self, own).empty()) _exit(15);
    // The registered child is still there for its runner.
    int status = 0;
    _exit(::waitpid(own, &status, WNOHANG) == own ? 0 : 16);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(subreaper, &status, 0), subreaper);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace korvane::platform
