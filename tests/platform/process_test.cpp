// The process runner against real children: argv, environment, streams, sessions,
// descriptors, signals and time limits; and the /proc scan for lock holders.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "agents/statusline/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using korvane::testing::TempFolder;

ProcessCommand sh(std::string script) { return {.program = "sh", .args = {"-c", std::move(script)}}; }

ProcessResult run_ok(const ProcessCommand& command) {
  auto result = run_process(command);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or(ProcessResult{});
}

// True while the process exists and is not a zombie.
bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(ProcessRunner, PassesArgumentsExactlyWithoutAShell) {
  const std::vector<std::string> args = {"a b", "", "$(touch pwned)", "*", "-n", "quote'\"", "é\n2"};
  ProcessCommand command{.program = "printf", .args = {"[%s]"}};
  command.args.insert(command.args.end(), args.begin(), args.end());
  TempFolder folder;
  command.working_dir = folder.path();
  const ProcessResult result = run_ok(command);
  EXPECT_TRUE(result.success());
  EXPECT_EQ(result.out, "[a b][][$(touch pwned)][*][-n][quote'\"][é\n2]");
  EXPECT_FALSE(fs::exists(folder.path() / "pwned"));
}

TEST(ProcessRunner, ReportsExitCodesAndSignals) {
  ProcessResult exited = run_ok(sh("echo out; echo err >&2; exit 3"));
  EXPECT_TRUE(exited.exited());
  EXPECT_EQ(exited.code(), 3);
  EXPECT_FALSE(exited.success());
  EXPECT_EQ(exited.out, "out\n");
  EXPECT_EQ(exited.err, "err\n");

  ProcessResult signalled = run_ok(sh("kill -TERM $$"));
  EXPECT_EQ(signalled.ending, ProcessResult::Ending::signalled);
  EXPECT_EQ(signalled.signal_number, SIGTERM);
  EXPECT_EQ(signalled.code(), std::nullopt);
}

TEST(ProcessRunner, FailsClearlyWhenTheChildCannotStart) {
  auto missing = run_process({.program = "korvane-no-such-program-xyz"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto no_folder = run_process({.program = "true", .working_dir = "/nonexistent/korvane-dir"});
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error(),
            "cannot enter working folder /nonexistent/korvane-dir: No such file or directory (os error 2)");
}

TEST(ProcessRunner, RunsInTheWorkingFolder) {
  TempFolder folder;
  ProcessCommand command{.program = "pwd", .working_dir = folder.path()};
  EXPECT_EQ(run_ok(command).out, fs::canonical(folder.path()).string() + "\n");
}

TEST(ProcessRunner, InheritsTheEnvironmentWithAdditionsAndRemovals) {
  ::setenv("KORVANE_PROCESS_KEEP", "kept", 1);
  ::setenv("KORVANE_PROCESS_DROP", "dropped", 1);
  ::setenv("KORVANE_PROCESS_REPLACE", "old", 1);
  ProcessCommand command =
      sh("echo \"${KORVANE_PROCESS_KEEP-unset}|${KORVANE_PROCESS_DROP-unset}|"
         "${KORVANE_PROCESS_REPLACE-unset}|${KORVANE_PROCESS_NEW-unset}\"; env | grep -c '^KORVANE_PROCESS_REPLACE='");
  command.env_remove = {"KORVANE_PROCESS_DROP"};
  command.env_set = {{"KORVANE_PROCESS_REPLACE", "new"}, {"KORVANE_PROCESS_NEW", "a=b c"}};
  EXPECT_EQ(run_ok(command).out, "kept|unset|new|a=b c\n1\n");
  ::unsetenv("KORVANE_PROCESS_KEEP");
  ::unsetenv("KORVANE_PROCESS_DROP");
  ::unsetenv("KORVANE_PROCESS_REPLACE");
}

TEST(ProcessRunner, StdinIsEmptyOrCarriesTheGivenBytes) {
  EXPECT_EQ(run_ok({.program = "wc", .args = {"-c"}}).out, "0\n");

  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + '\0';
  ProcessCommand cat{.program = "cat"};
  cat.stdin_bytes = input;
  const ProcessResult echoed = run_ok(cat);
  EXPECT_EQ(echoed.out.size(), input.size());
  EXPECT_TRUE(echoed.out == input);
  EXPECT_EQ(echoed.stdin_error, 0);
}

TEST(ProcessRunner, StdinCanBeAFileOrAFolder) {
  TempFolder temp;
  const fs::path file = temp.path() / "request.json";
  std::ofstream(file) << "from the file";
  ProcessCommand cat{.program = "cat"};
  cat.stdin_file = file;
  cat.stdin_bytes = "ignored";
  EXPECT_EQ(run_ok(cat).out, "from the file");
  // A folder opens but cannot be read: the child sees the read error, not a hang.
  cat.stdin_file = temp.path();
  const ProcessResult folder = run_ok(cat);
  EXPECT_FALSE(folder.success());
  EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;
  cat.stdin_file = temp.path() / "missing";
  EXPECT_FALSE(run_process(cat));
}

TEST(ProcessRunner, DetachedChildrenRunOnAndAreReaped) {
  TempFolder temp;
  const fs::path marker = temp.path() / "pid";
  auto pid = spawn_detached(
      sh("echo $$ > '" + marker.string() + "'.tmp && mv '" + marker.string() + "'.tmp '" + marker.string() + "'"));
  ASSERT_TRUE(pid) << pid.error();
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(marker);
  std::uint32_t written = 0;
  in >> written;
  EXPECT_EQ(written, *pid);
  // Reaped, not left a zombie: the /proc entry goes away.
  const fs::path entry = "/proc/" + std::to_string(*pid);
  for (int i = 0; i < 500 && fs::exists(entry); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(spawn_detached({.program = "korvane-no-such-program"}));
}

// A child that fills stderr before it writes stdout, and one that writes while
// we still feed it, both stall unless the two pipes and stdin are served together.
TEST(ProcessRunner, LargeOutputOnBothStreamsNeverStalls) {
  const ProcessResult both =
      run_ok(sh("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero; head -c 1000000 /dev/zero >&2"));
  EXPECT_EQ(both.err.size(), 4000000u);
  EXPECT_EQ(both.out.size(), 2000000u);

  ProcessCommand echo_back = sh("cat; cat >&2");
  echo_back.stdin_bytes = std::string(3000000, 'x');
  const ProcessResult through = run_ok(echo_back);
  EXPECT_EQ(through.out.size(), 3000000u);
  EXPECT_EQ(through.err.size(), 0u);
}

TEST(ProcessRunner, AChildThatStopsReadingStdinDoesNotHurtUs) {
  ProcessCommand command{.program = "true"};
  command.stdin_bytes = std::string(4000000, 'x');
  const ProcessResult result = run_ok(command);
  EXPECT_TRUE(result.success());
  EXPECT_EQ(result.stdin_error, EPIPE);
  // Still alive: the write's SIGPIPE was consumed, and later runs work.
  EXPECT_TRUE(run_ok({.program = "true"}).success());
}

TEST(ProcessRunner, DiscardedStdoutIsNotCaptured) {
  ProcessCommand command = sh("echo visible >&2; echo hidden");
  command.discard_stdout = true;
  const ProcessResult result = run_ok(command);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "visible\n");
}

// posix_spawn keeps ignored signals ignored unless told otherwise; `yes` would
// then print "Broken pipe" instead of dying quietly when `head` is done.
TEST(ProcessRunner, ChildrenGetDefaultSignalDispositions) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  const ProcessResult result = run_ok(sh("yes | head -n 1"));
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(result.out, "y\n");
  EXPECT_EQ(result.err, "");
}

TEST(ProcessRunner, ChildrenInheritOnlyTheStandardStreams) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 0);
  const std::string probe = "/proc/$$/fd/" + std::to_string(leaked);
  const ProcessResult result = run_ok(sh("for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && printf '%s ' $fd; done; [ -e " +
                                         probe + " ] && echo leaked; echo"));
  ::close(leaked);
  EXPECT_EQ(result.out, "0 1 2 \n");
}

TEST(ProcessRunner, ChildrenLeadASessionOfTheirOwn) {
  // Fields after the command name: state, ppid, pgrp, session.
  const ProcessResult result = run_ok(sh("read -r line < /proc/$$/stat; echo \"$$ ${line##*) }\""));
  std::istringstream fields(result.out);
  std::string pid, state, ppid, group, session;
  fields >> pid >> state >> ppid >> group >> session;
  EXPECT_EQ(group, pid);
  EXPECT_EQ(session, pid);
  EXPECT_NE(session, std::to_string(::getsid(0)));
}

// The time limit of the runs below, which starts with the spawn: long past a
// shell's start on a loaded machine, so the limit always finds the script's
// traps set and its first words written; far short of their 30 s sleeps.
constexpr std::chrono::milliseconds kLimitPastAShellsStart{2000};

TEST(ProcessRunner, TimeLimitKillsTheWholeGroupAndReapsTheChild) {
  TempFolder folder;
  const fs::path pid_file = folder.path() / "grandchild.pid";
  ProcessCommand command = sh("sleep 30 & echo $! > '" + pid_file.string() + "'; echo started; wait");
  command.time_limit = kLimitPastAShellsStart;
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult result = run_ok(command);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(result.ending, ProcessResult::Ending::timed_out);
  EXPECT_EQ(result.out, "started\n");  // what it wrote before the limit stays
  EXPECT_LT(took, std::chrono::seconds(20)) << "the run waited for the sleep";
  std::ifstream file(pid_file);
  pid_t grandchild = 0;
  ASSERT_TRUE(file >> grandchild);
  for (int i = 0; i < 200 && process_alive(grandchild); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(process_alive(grandchild));
}

// SIGTERM first, so a child can let go of what it holds (git removes its lock
// files); SIGKILL after the grace for one that ignores it. The group's command
// lines at the limit tell a caller what hung.
TEST(ProcessRunner, ATimedOutGroupMayCleanUpFirstAndIsKilledWhenItIgnoresTheRequest) {
  TempFolder folder;
  const fs::path cleaned = folder.path() / "cleaned";
  ProcessCommand polite = sh("trap 'echo done > \"" + cleaned.string() + "\"; exit 3' TERM; sleep 31 & wait");
  polite.time_limit = kLimitPastAShellsStart;
  const ProcessResult stopped = run_ok(polite);
  EXPECT_EQ(stopped.ending, ProcessResult::Ending::timed_out);
  std::ifstream cleaned_file(cleaned);
  std::string word;
  EXPECT_TRUE(cleaned_file >> word && word == "done");
  EXPECT_TRUE(std::any_of(stopped.group_at_time_limit.begin(), stopped.group_at_time_limit.end(),
                          [](const std::vector<std::string>& argv) {
                            return argv == std::vector<std::string>{"sleep", "31"};
                          }));

  const fs::path pid_file = folder.path() / "stubborn.pid";
  ProcessCommand stubborn = sh("trap '' TERM; echo $$ > '" + pid_file.string() + "'; while :; do sleep 0.05; done");
  stubborn.time_limit = kLimitPastAShellsStart;
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult killed = run_ok(stubborn);
  EXPECT_EQ(killed.ending, ProcessResult::Ending::timed_out);
  EXPECT_GE(std::chrono::steady_clock::now() - start, kLimitPastAShellsStart + kStopGrace);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kStopGrace + std::chrono::seconds(30)) << "never killed";
  std::ifstream file(pid_file);
  pid_t shell = 0;
  ASSERT_TRUE(file >> shell);
  EXPECT_FALSE(process_alive(shell));
}

// Whether the calling thread has a child now (running or not yet reaped).
bool this_thread_has_a_child() {
  std::ifstream children("/proc/thread-self/children");
  std::string pid;
  return static_cast<bool>(children >> pid);
}

// A caller's clock moved by the whole limit once the child is there (as a test moves its
// clock once it sees the child at work) passes that limit: the limit counts from before the
// child started, not from whenever the runner next looked at the clock.
TEST(ProcessRunner, ALimitCountsFromBeforeTheChildStarts) {
  constexpr auto kLimit = std::chrono::seconds(25);
  const auto origin = std::chrono::steady_clock::now();
  ProcessCommand command = sh("sleep 3");
  command.time_limit = kLimit;
  command.limit_clock = [&] { return this_thread_has_a_child() ? origin + kLimit : origin; };
  const ProcessResult result = run_ok(command);
  EXPECT_EQ(result.ending, ProcessResult::Ending::timed_out) << "the limit began after the child had started";
}

TEST(ProcessRunner, AChildWithinItsLimitEndsNormally) {
  ProcessCommand command = sh("echo quick");
  command.time_limit = std::chrono::seconds(20);
  const ProcessResult result = run_ok(command);
  EXPECT_TRUE(result.success());
  EXPECT_EQ(result.out, "quick\n");
}

// A descendant that keeps our pipes open must not keep us waiting once the child is gone.
TEST(ProcessRunner, ReturnsWhenTheChildEndsEvenIfADescendantHoldsThePipes) {
  TempFolder folder;
  const fs::path pid_file = folder.path() / "daemon.pid";
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult result = run_ok(sh("sleep 20 & echo $! > '" + pid_file.string() + "'; echo parent done"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(result.out, "parent done\n");
  std::ifstream file(pid_file);
  pid_t daemon = 0;
  if (file >> daemon) ::kill(daemon, SIGKILL);
}

TEST(LockHolders, NamesProcessesWorkingOrHoldingFilesUnderTheFolder) {
  TempFolder folder;
  const fs::path inside = folder.path() / "worktree";
  fs::create_directories(inside / "sub");
  const fs::path release = folder.path() / "release";
  const fs::path ready = folder.path() / "ready";

  EXPECT_TRUE(list_lock_holders(inside).empty());

  std::thread holder([&] {
    ProcessCommand command = sh("exec 3<'" + (inside / "sub").string() + "'; : > '" + ready.string() +
                                "'; while [ ! -e '" + release.string() + "' ]; do sleep 0.01; done");
    command.time_limit = std::chrono::seconds(20);
    run_ok(command);
  });
  for (int i = 0; i < 2000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<LockHolder> holders = list_lock_holders(inside);
  const std::vector<LockHolder> beside = list_lock_holders(folder.path() / "work");  // a prefix, not a parent
  std::ofstream(release.string()).put('x');
  holder.join();

  // The shell, and any `sleep` that inherited its descriptor at that moment.
  EXPECT_TRUE(
      std::any_of(holders.begin(), holders.end(), [](const LockHolder& h) { return h.name == "sh" && h.pid > 0; }));
  EXPECT_TRUE(std::is_sorted(holders.begin(), holders.end(),
                             [](const LockHolder& a, const LockHolder& b) { return a.pid < b.pid; }));
  EXPECT_TRUE(beside.empty());

  std::thread in_folder([&] {
    ProcessCommand command =
        sh(": > '" + ready.string() + "2'; while [ ! -e '" + release.string() + "2' ]; do sleep 0.01; done");
    command.working_dir = inside;
    command.time_limit = std::chrono::seconds(20);
    run_ok(command);
  });
  for (int i = 0; i < 2000 && !fs::exists(ready.string() + "2"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<LockHolder> by_cwd = list_lock_holders(inside);
  std::ofstream(release.string() + "2").put('x');
  in_folder.join();
  EXPECT_TRUE(std::any_of(by_cwd.begin(), by_cwd.end(), [](const LockHolder& h) { return h.name == "sh"; }));
}

}  // namespace
}  // namespace korvane::platform
