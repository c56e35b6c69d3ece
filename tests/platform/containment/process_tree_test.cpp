// The process tree of a terminal session, with real processes: the tree kill
// reaches jobs in groups of their own, children that left the session, and
// programs that ignore every polite signal; the leader's zombie stays until the
// one reap, and nothing is signalled after it; a session cgroup, where one can
// be made, also catches a process that escaped the session by double-forking.
#include "platform/containment/process_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "platform/pty_posix.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::eventually;
using support::is_running;
using support::pid_from_file;
using support::running_in_session;

class ProcessTreeTest : public ::testing::Test {
 protected:
  std::unique_ptr<PosixPty> start(const std::string& script, bool cgroup = false) {
    auto terminal = PosixPty::spawn({.program = "sh",
                                     .args = {"-c", script},
                                     .env_set = {{"DIR", dir_.path().string()}},
                                     .contain_in_cgroup = cgroup});
    EXPECT_TRUE(terminal) << terminal.error();
    return terminal ? std::move(*terminal) : nullptr;
  }
  void TearDown() override {
    for (pid_t pid : strays_)
      if (pid > 0) ::kill(pid, SIGKILL);
  }

  support::TempFolder dir_;
  std::vector<pid_t> strays_;
};

TEST_F(ProcessTreeTest, TreeKillReachesJobsDescendantsThatLeftTheSessionAndStubbornPrograms) {
  // A child that called setsid (still the shell's child: not a group leader,
  // setsid needs no fork), a job in a group of its own (set -m), and a
  // grandchild ignoring TERM, INT and HUP.
  auto terminal = start(
      "setsid sleep 301 & echo $! > \"$DIR/left\"; "
      "set -m; sleep 300 & echo $! > \"$DIR/job\"; "
      "(trap '' TERM INT HUP; exec sleep 302) & echo $! > \"$DIR/stubborn\"; wait");
  ASSERT_TRUE(terminal);
  const pid_t job = pid_from_file(dir_.path() / "job");
  const pid_t left = pid_from_file(dir_.path() / "left");
  const pid_t stubborn = pid_from_file(dir_.path() / "stubborn");
  strays_ = {job, left, stubborn};
  ASSERT_TRUE(eventually([&] { return ::getsid(left) == left; }));  // it has left the session
  const auto& tree = terminal->tree();
  auto members = tree->members();
  for (pid_t pid : {terminal->pid(), job, left, stubborn})
    EXPECT_NE(std::find(members.begin(), members.end(), pid), members.end()) << pid;

  EXPECT_TRUE(tree->kill_tree());
  EXPECT_TRUE(tree->members().empty());
  for (pid_t pid : {job, left, stubborn}) EXPECT_FALSE(is_running(pid)) << pid;
  EXPECT_TRUE(running_in_session(terminal->pid()).empty());
  EXPECT_EQ(terminal->wait_exit(20s).value(), std::optional<int>(128 + 9));
}

TEST_F(ProcessTreeTest, TheLeadersZombieStaysUntilTheOneReapAndNothingIsSignalledAfter) {
  // The sleeper ignores the hang-up its session leader's end sends it.
  auto terminal = start("trap '' HUP; sleep 300 & echo $! > \"$DIR/sleeper\"; exit 3");
  ASSERT_TRUE(terminal);
  const pid_t sleeper = pid_from_file(dir_.path() / "sleeper");
  strays_ = {sleeper};
  const auto& tree = terminal->tree();
  ASSERT_TRUE(tree->wait_leader_exit(20s));
  EXPECT_EQ(tree->leader_exit_code().value(), std::optional<int>(3));
  // Not reaped: the pid is still taken, so the session's number cannot be reused.
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(terminal->pid())));
  EXPECT_TRUE(tree->leader_exited());
  EXPECT_EQ(tree->members(), std::vector<pid_t>{sleeper});
  // With a limit of 0 exactly one check: the sleeper still runs.
  EXPECT_FALSE(tree->terminate_and_wait(0ms) && is_running(sleeper));

  auto second = start("trap '' HUP; sleep 300 & echo $! > \"$DIR/sleeper2\"; exit 0");
  ASSERT_TRUE(second);
  const pid_t sleeper2 = pid_from_file(dir_.path() / "sleeper2");
  strays_.push_back(sleeper2);
  ASSERT_EQ(second->tree()->reap().value(), 0);
  EXPECT_EQ(second->tree()->reap().value(), 0);
  EXPECT_TRUE(second->tree()->members().empty());
  second->tree()->kill_tree();
  second->kill_session();
  second->terminate();
  EXPECT_TRUE(is_running(sleeper2));  // after the reap nothing reaches the old session
}

TEST_F(ProcessTreeTest, TerminateAndWaitConfirmsTheEndOfTheWholeTree) {
  auto terminal = start("(trap '' TERM; exec sleep 300) & echo > \"$DIR/ready\"; wait");
  ASSERT_TRUE(terminal);
  ASSERT_TRUE(eventually([&] { return fs::exists(dir_.path() / "ready"); }));
  EXPECT_TRUE(terminal->tree()->terminate_and_wait(5s));
  EXPECT_TRUE(running_in_session(terminal->pid()).empty());
  // A tree that is already gone answers at once.
  EXPECT_TRUE(terminal->tree()->terminate_and_wait(0ms));
}

TEST_F(ProcessTreeTest, ASessionCgroupAlsoEndsADoubleForkedEscapee) {
  // setsid in a grandchild that is then orphaned: neither the session nor the
  // parent chain leads to it any more.
  auto terminal = start(
      "(setsid sh -c 'echo $$ > \"$DIR/escaped\"; exec sleep 300' &) ; "
      "while [ ! -s \"$DIR/escaped\" ]; do sleep 0.01; done; echo > \"$DIR/ready\"; wait",
      true);
  ASSERT_TRUE(terminal);
  const auto& tree = terminal->tree();
  if (!tree->cgroup()) GTEST_SKIP() << "no writable cgroup v2 hierarchy here";
  const pid_t escaped = pid_from_file(dir_.path() / "escaped");
  strays_ = {escaped};
  ASSERT_TRUE(eventually([&] { return fs::exists(dir_.path() / "ready"); }));
  ASSERT_EQ(::getsid(escaped), escaped);
  tree->kill_tree();
  EXPECT_TRUE(eventually([&] { return !is_running(escaped); }));
  const fs::path folder = *tree->cgroup();
  terminal.reset();
  EXPECT_FALSE(fs::exists(folder));  // removed with the tree
}

// A plain leader that ended on its own and was reaped: its job that escaped by
// double-forking may run on, and holds the cgroup; when the tree goes, the job
// goes with the cgroup, and the cgroup's folder too.
TEST_F(ProcessTreeTest, ASessionCgroupGoesWithItsTreeAlsoOnceItsLeaderWasReaped) {
  auto terminal = start(
      "(setsid sh -c 'echo $$ > \"$DIR/escaped\"; exec sleep 300' &) ; "
      "while [ ! -s \"$DIR/escaped\" ]; do sleep 0.01; done",
      true);
  ASSERT_TRUE(terminal);
  if (!terminal->tree()->cgroup()) GTEST_SKIP() << "no writable cgroup v2 hierarchy here";
  const fs::path folder = *terminal->tree()->cgroup();
  ASSERT_EQ(terminal->wait_exit(20s).value(), std::optional<int>(0));
  const pid_t escaped = pid_from_file(dir_.path() / "escaped");
  strays_ = {escaped};
  ASSERT_EQ(terminal->tree()->reap().value(), 0);
  EXPECT_TRUE(is_running(escaped));
  EXPECT_TRUE(fs::exists(folder));

  terminal.reset();

  EXPECT_TRUE(eventually([&] { return !is_running(escaped); }));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ProcessTreeTest, AgentsRunBelowNormalPriority) {
  const int ours = ::getpriority(PRIO_PROCESS, 0);
  for (bool lowered : {false, true}) {
    auto terminal = PosixPty::spawn({.program = "sh",
                                     .args = {"-c",
                                              "set -- $(cat /proc/$$/stat | sed 's/.*) //'); "
                                              "echo ${17} > \"$DIR/nice\""},
                                     .env_set = {{"DIR", dir_.path().string()}},
                                     .below_normal_priority = lowered});
    ASSERT_TRUE(terminal) << terminal.error();
    ASSERT_TRUE((*terminal)->wait_exit(20s).value());
    // Below normal whatever the suite's own priority, and never above it.
    EXPECT_EQ(std::stoi(support::read_text(dir_.path() / "nice")), lowered ? std::max(ours, 10) : ours);
  }
}

}  // namespace
}  // namespace korvane::platform
