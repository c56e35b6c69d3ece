// The POSIX pseudo-terminal: the child's terminal is its controlling terminal,
// input reaches it, output comes back, its exit is seen, and a program that
// cannot start is reported.
#include "platform/pty_posix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace korvane::platform {
namespace {

// Starts real programs on pseudo-terminals and checks what they print and how they end. Tests that
// look at output collect it through read_until, which joins chunks until the marker appears, a
// read fails or 10 seconds pass. It returns whatever it has in each case, so callers search the
// text again and print it on failure. A spawn result is checked before it is dereferenced, and
// exit codes are awaited with a limit so a hung child fails the test.
std::string read_until(PosixPty& terminal, std::string_view marker) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    auto got = terminal.read_some(std::chrono::milliseconds(100));
    if (!got) break;
    seen += *got;
  }
  return seen;
}

TEST(PosixPty, ChildRunsOnItsOwnControllingTerminal) {
  // The sixth field of /proc/$$/stat is the session id, so its being equal to $$ shows that the
  // shell leads its own session. Opening /dev/tty works only with a controlling terminal. The
  // semicolon lets stty run even if a check before it failed.
  auto terminal =
      PosixPty::spawn({.program = "sh",
                       .args = {"-c",
                                "test -t 0 && test -t 1 && (exec 3</dev/tty) && set -- $(cat /proc/$$/stat) && "
                                "[ \"$6\" -eq $$ ] && echo on-tty; stty size"},
                       .rows = 30,
                       .columns = 100});
  ASSERT_TRUE(terminal) << terminal.error();
  // stty prints rows before columns and runs last, so once "30 100" is seen, any "on-tty" has
  // already been collected.
  std::string output = read_until(**terminal, "30 100");
  EXPECT_NE(output.find("on-tty"), std::string::npos) << output;
  EXPECT_NE(output.find("30 100"), std::string::npos) << output;
  auto code = (*terminal)->wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
}

TEST(PosixPty, InputReachesTheChildAndItsAnswerComesBack) {
  auto terminal = PosixPty::spawn({.program = "sh",
                                   .args = {"-c", "read line; echo \"got:$line:$KORVANE_PTY_TEST\""},
                                   .env_set = {{"KORVANE_PTY_TEST", "set"}}});
  ASSERT_TRUE(terminal) << terminal.error();
  // Enter arrives as a carriage return, which the terminal's usual input mode turns into the
  // newline that ends the shell's read. Echoed input alone cannot match the marker, as "got:"
  // comes only from the script.
  ASSERT_TRUE((*terminal)->write("hello\r"));
  ASSERT_TRUE((*terminal)->flush());
  std::string output = read_until(**terminal, "got:hello:set");
  EXPECT_NE(output.find("got:hello:set"), std::string::npos) << output;
  auto code = (*terminal)->wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
}

TEST(PosixPty, KilledChildIsReapedAndExitCodesArePassedOn) {
  auto sleeper = PosixPty::spawn({.program = "sleep", .args = {"30"}});
  ASSERT_TRUE(sleeper) << sleeper.error();
  // An empty optional means still running, which differs from an error: 20 ms is far too short for
  // a 30 second sleep.
  auto running = (*sleeper)->wait_exit(std::chrono::milliseconds(20));
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->has_value());
  (*sleeper)->kill();
  auto killed = (*sleeper)->wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(killed);
  // A death by signal is reported the way shells do it, 128 plus the signal number, so SIGKILL
  // gives 137.
  EXPECT_EQ(*killed, 128 + 9);

  auto exiting = PosixPty::spawn({.program = "sh", .args = {"-c", "exit 7"}});
  ASSERT_TRUE(exiting);
  auto code = (*exiting)->wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
}

TEST(PosixPty, TheChildGetsATerminalTypeWhenTheApplicationHasNone) {
  for (const auto& [given, expected] :
       std::vector<std::pair<std::string, std::string>>{{"", "xterm-256color"}, {"screen", "screen"}}) {
    std::vector<std::pair<std::string, std::string>> env;
    if (!given.empty()) env.emplace_back("TERM", given);
    const char* saved = ::getenv("TERM");
    // Copied before unsetenv, because the pointer from getenv may not stay valid once the
    // environment changes.
    std::string kept = saved ? saved : "";
    ::unsetenv("TERM");
    auto terminal = PosixPty::spawn({.program = "sh", .args = {"-c", "echo \"term:$TERM:\""}, .env_set = env});
    // Restored before the first assertion, since a failing ASSERT leaves the test at once and
    // later tests would run without TERM.
    if (saved) ::setenv("TERM", kept.c_str(), 1);
    ASSERT_TRUE(terminal) << terminal.error();
    std::string output = read_until(**terminal, "term:" + expected + ":");
    EXPECT_NE(output.find("term:" + expected + ":"), std::string::npos) << output;
  }
}

TEST(PosixPty, ProgramThatCannotStartIsAnError) {
  auto missing = PosixPty::spawn({.program = "korvane-no-such-program-4711"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to start korvane-no-such-program-4711: No such file or directory (os error 2)");
  auto bad_dir = PosixPty::spawn({.program = "true", .working_dir = "/korvane/no/such/dir"});
  ASSERT_FALSE(bad_dir);
  // A missing working folder gives the same ENOENT text, and the message names the program, not
  // the folder.
  EXPECT_EQ(bad_dir.error(), "Failed to start true: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvane::platform
