// Signals to a pseudo-terminal's programs: Ctrl-C reaches the foreground job,
// the session kill ends jobs a shell put in groups of their own, and a reaped
// child is never signalled again.
#include "platform/pty_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/session_processes.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PtySignals : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-ptysig-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (stray_ > 0) ::kill(stray_, SIGKILL);
    fs::remove_all(dir_);
  }

  // The file's text once it holds a full line; empty after 10 s.
  std::string wait_for_line(const fs::path& path) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find('\n') != std::string::npos) return text.str();
      std::this_thread::sleep_for(10ms);
    }
    return {};
  }

  fs::path dir_;
  pid_t stray_ = 0;  // a process a test left running on purpose
};

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  return support::eventually([&] { return !support::is_running(pid); }, limit);
}

TEST_F(PtySignals, InterruptReachesTheProgramAndItsForegroundJob) {
  const fs::path seen = dir_ / "seen";
  auto terminal = PosixPty::spawn({.program = "sh",
                                   .args = {"-c", "trap 'echo INT > " + seen.string() + "; exit 7' INT; echo > " +
                                                      (dir_ / "ready").string() + "; while :; do sleep 0.05; done"}});
  ASSERT_TRUE(terminal) << terminal.error();
  ASSERT_FALSE(wait_for_line(dir_ / "ready").empty());
  (*terminal)->interrupt();
  auto exit_code = (*terminal)->wait_exit(10s);
  ASSERT_TRUE(exit_code) << exit_code.error();
  EXPECT_EQ(*exit_code, std::optional<int>(7));
  EXPECT_EQ(wait_for_line(seen), "INT\n");
}

TEST_F(PtySignals, SessionKillEndsJobsInGroupsOfTheirOwn) {
  const fs::path job_pid = dir_ / "job";
  // With job control (set -m) the background job leads a group of its own, so
  // a signal to the shell's group alone would miss it.
  auto terminal = PosixPty::spawn(
      {.program = "sh", .args = {"-c", "set -m; sleep 300 & echo $! > " + job_pid.string() + "; wait"}});
  ASSERT_TRUE(terminal) << terminal.error();
  std::string line = wait_for_line(job_pid);
  ASSERT_FALSE(line.empty());
  pid_t job = static_cast<pid_t>(std::stol(line));
  ASSERT_TRUE(support::is_running(job));
  ASSERT_NE(::getpgid(job), (*terminal)->pid());

  (*terminal)->kill_session();
  auto exit_code = (*terminal)->wait_exit(10s);
  ASSERT_TRUE(exit_code) << exit_code.error();
  EXPECT_EQ(*exit_code, std::optional<int>(128 + 9));
  EXPECT_TRUE(ends_within(job, 10s));
}

TEST_F(PtySignals, SignalsAfterTheChildWasReapedDoNothing) {
  const fs::path job_pid = dir_ / "job";
  // Without job control the sleeper stays in the shell's group and session, so
  // any signal sent after the shell was reaped would reach it. It ignores the
  // hang-up the terminal sends when the shell, its session leader, ends.
  auto terminal =
      PosixPty::spawn({.program = "sh", .args = {"-c", "trap '' HUP; sleep 30 & echo $! > " + job_pid.string()}});
  ASSERT_TRUE(terminal) << terminal.error();
  auto exit_code = (*terminal)->wait_exit(10s);
  ASSERT_TRUE(exit_code);
  ASSERT_EQ(*exit_code, std::optional<int>(0));
  // Once reaped, the pid (and with it the group and session number) is free for reuse.
  ASSERT_EQ((*terminal)->tree()->reap().value(), 0);
  std::string line = wait_for_line(job_pid);
  ASSERT_FALSE(line.empty());
  stray_ = static_cast<pid_t>(std::stol(line));
  ASSERT_TRUE(support::is_running(stray_));
  ASSERT_EQ(::getpgid(stray_), (*terminal)->pid());

  (*terminal)->interrupt();
  (*terminal)->kill_session();
  (*terminal)->kill();
  EXPECT_FALSE(ends_within(stray_, 300ms));
  // The recorded exit stays, and a second wait answers it at once.
  EXPECT_EQ((*terminal)->wait_exit(0ms).value(), std::optional<int>(0));
}

}  // namespace
}  // namespace korvane::platform
