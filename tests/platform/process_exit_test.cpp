// Waiting for a process to end: an exited child of ours counts as ended while
// it is still a zombie (and is left for its owner to reap), a process of
// someone else's counts once it is gone, a pid that names nothing answers at
// once, and a process that runs past the limit answers false.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "platform/process_exit.h"

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

// A child that waits for its pipe to close, then exits with 7.
struct BlockedChild {
  pid_t pid = -1;
  int release = -1;
  BlockedChild() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[1]);
      char byte;
      while (::read(fds[0], &byte, 1) > 0) {}
      ::_exit(7);
    }
    ::close(fds[0]);
    release = fds[1];
  }
  void let_go() {
    if (release >= 0) ::close(release);
    release = -1;
  }
  ~BlockedChild() {
    let_go();
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
};

TEST(WaitForProcessExit, AnExitedChildCountsAsEndedAndIsLeftForItsOwnerToReap) {
  BlockedChild child;
  ASSERT_GT(child.pid, 0);
  EXPECT_FALSE(wait_for_process_exit(static_cast<std::uint32_t>(child.pid), 0ms));
  EXPECT_FALSE(wait_for_process_exit(static_cast<std::uint32_t>(child.pid), 120ms));  // polled, then given up
  child.let_go();
  EXPECT_TRUE(wait_for_process_exit(static_cast<std::uint32_t>(child.pid), 20s));
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid, &status, WNOHANG), child.pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  child.pid = -1;
}

TEST(WaitForProcessExit, APidThatNamesNoProcessIsEndedAtOnce) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  EXPECT_TRUE(wait_for_process_exit(static_cast<std::uint32_t>(pid), 0ms));
  EXPECT_TRUE(wait_for_process_exit(0, 0ms));
}

TEST(WaitForProcessExit, AProcessOfAnotherParentEndsWhenItIsKilled) {
  // The sleep's parent, the shell, exits at once: the sleep is nobody's child of ours.
  auto started = run_process({.program = "sh", .args = {"-c", "sleep 300 >/dev/null 2>&1 & echo $!"}});
  ASSERT_TRUE(started) << started.error();
  const pid_t orphan = static_cast<pid_t>(std::stol(started->out));
  EXPECT_FALSE(wait_for_process_exit(static_cast<std::uint32_t>(orphan), 0ms));
  ASSERT_EQ(::kill(orphan, SIGKILL), 0);
  EXPECT_TRUE(wait_for_process_exit(static_cast<std::uint32_t>(orphan), 20s));
}

}  // namespace
}  // namespace korvane::platform
