// A task's run terminal in a real pseudo-terminal with a real shell: the
// command is typed into a 24 x 80 terminal in the given folder, the reader
// follows the output and sees the shell end, and a session that is dropped
// or refused at the cap leaves no shell behind.
#include "agents/pty/run_terminal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "store/pty_manager/pty_manager.h"
#include "agents/pty/run_history.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "support/text_files.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::eventually;
using support::is_running;

class RunTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A plain shell without start-up files keeps the test quick and repeatable.
    ::setenv("SHELL", "/bin/sh", 1);
    std::string pattern = (fs::temp_directory_path() / "korvane-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = fs::canonical(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts a terminal whose command writes the shell's pid to a file; the pid.
  pid_t start_with_pid_file(std::shared_ptr<PtySession>& session) {
    const fs::path pid_file = dir_ / "shell.pid";
    auto spawned = spawn_run_pty(nullptr, dir_, "task-a", "echo $$ > shell.pid");
    EXPECT_TRUE(spawned) << spawned.error();
    if (!spawned) return -1;
    session = *spawned;
    EXPECT_TRUE(eventually([&] { return support::read_text(pid_file).find('\n') != std::string::npos; }));
    return static_cast<pid_t>(std::stol(support::read_text(pid_file)));
  }

  fs::path dir_;
};

TEST_F(RunTerminal, TypesTheCommandIntoAShellOfTwentyFourByEightyInTheFolder) {
  auto session = spawn_run_pty(nullptr, dir_, "task-a", "pwd > out.txt; stty size >> out.txt");
  ASSERT_TRUE(session) << session.error();
  const std::string expected = dir_.string() + "\n24 80\n";
  EXPECT_TRUE(eventually([&] { return support::read_text(dir_ / "out.txt") == expected; }))
      << support::read_text(dir_ / "out.txt");

  const auto& id = (*session)->session_id();
  EXPECT_EQ(id.size(), 26u);
  EXPECT_EQ(id.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  EXPECT_EQ((*session)->task_id(), "task-a");
  EXPECT_EQ((*session)->stage(), "run");
  EXPECT_EQ((*session)->state(), SessionState::live);
}

TEST_F(RunTerminal, ReaderNotesOutputAndMarksTheSessionStoppedWhenTheShellEnds) {
  auto spawned = spawn_run_pty(nullptr, dir_, "task-a", "");
  ASSERT_TRUE(spawned) << spawned.error();
  auto session = *spawned;
  session->last_output_time()->store(0);
  {
    auto writer = session->writer()->lock();
    ASSERT_TRUE((*writer)->write("echo done; exit\r"));
  }
  EXPECT_TRUE(eventually([&] { return session->state() == SessionState::stopped; }));
  EXPECT_NE(session->last_output_time()->load(), 0);
}

TEST_F(RunTerminal, DroppingTheSessionKillsItsShell) {
  std::shared_ptr<PtySession> session;
  pid_t shell = start_with_pid_file(session);
  ASSERT_GT(shell, 0);
  ASSERT_TRUE(is_running(shell));
  session.reset();
  EXPECT_TRUE(eventually([&] { return !is_running(shell); }));
}

TEST_F(RunTerminal, SessionRefusedAtTheCapKillsItsShell) {
  std::shared_ptr<PtySession> session;
  pid_t shell = start_with_pid_file(session);
  ASSERT_GT(shell, 0);
  PtyManager manager(0);
  auto inserted = insert_run_session(manager, session);
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error(), "Concurrency limit reached: 0/0 PTY sessions active");
  EXPECT_TRUE(manager.sessions().empty());
  // Killed at once, while the test still holds the session.
  EXPECT_TRUE(eventually([&] { return !is_running(shell); }));
}

TEST_F(RunTerminal, StoppingARunTerminalKillsItAtOnce) {
  std::shared_ptr<PtySession> session;
  pid_t shell = start_with_pid_file(session);
  ASSERT_GT(shell, 0);
  stop_session(*session);
  EXPECT_TRUE(session->killed());
  // No grace period: well under the two seconds an agent would get.
  EXPECT_TRUE(eventually([&] { return !is_running(shell); }, 1500ms));
}

TEST_F(RunTerminal, ASessionWhoseShellEndedBeforeRegistrationIsNotKept) {
  auto spawned = spawn_run_pty(nullptr, dir_, "task-a", "exit");
  ASSERT_TRUE(spawned) << spawned.error();
  ASSERT_TRUE(eventually([&] { return (*spawned)->state() == SessionState::stopped; }));
  PtyManager manager(5);
  ASSERT_TRUE(insert_run_session(manager, *spawned));
  EXPECT_TRUE(manager.sessions().empty());
}

TEST_F(RunTerminal, TheHistoryKeepsTheLastOutputOfTheShellUnderShAndBash) {
  for (const char* shell : {"/bin/sh", "/bin/bash"}) {
    SCOPED_TRACE(shell);
    support::ScopedEnv chosen("SHELL", shell);
    support::ScopedEnv home("HOME", dir_.string());  // no start-up files of the builder's
    // More than the history holds, then a line the typed command does not contain.
    auto spawned =
        spawn_run_pty(nullptr, dir_, "task-a", "head -c 300000 /dev/zero | tr '\\0' x; echo END-OF-$((1+1))");
    ASSERT_TRUE(spawned) << spawned.error();
    const auto history = (*spawned)->run_history();
    ASSERT_TRUE(history);
    ASSERT_TRUE(eventually([&] { return history->contents().find("END-OF-2\r\n") != std::string::npos; }));
    const std::string kept = history->contents();
    EXPECT_EQ(kept.size(), kRunHistoryLimit);
    // The prompt and the echoed command were the oldest bytes: they are gone.
    const auto end = kept.find("END-OF-2\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(kept.find_first_not_of('x'), end);
    stop_session(**spawned);
  }
}

}  // namespace
}  // namespace korvane::pty
