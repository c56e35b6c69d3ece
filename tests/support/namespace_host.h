// A stand-in application in a pid namespace of its own, as a korvane in a
// container or a sandbox runs: `unshare -p -f --mount-proc` as root, in a user
// namespace of its own too (`-r`) where root is not to be had. Its first
// process is a shell that runs the stand-in, then sleeps on as the namespace's
// init, so that what the stand-in leaves is ended by korvane (its guardian),
// not by the kernel at the end of the namespace. The test finds its processes
// by an entry of its own in their environment, as pids inside read otherwise.
//
// Also a whole test run again in a pid namespace of its own: the start-up
// sweep of any korvane started on the machine ends what carries the mark of
// an ended run of its namespace, so a test that leaves such processes for the
// mechanism it checks (a reaper, a guardian, its own sweep) would be helped by
// a start beside it, and its own sweep would help or harm the tests beside
// it. In a namespace of its own, with its own /proc, neither can happen.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/host_program.h"
#include "support/session_processes.h"
#include "support/text_files.h"

namespace korvane::support {

// Whether a pid namespace of its own can be had here (root, or a kernel that lets us).
inline bool own_pid_namespaces_work() {
  static const bool works = std::system("unshare -p -f --mount-proc true >/dev/null 2>&1") == 0;
  return works;
}

// The words of unshare that give a stand-in a pid namespace of its own: as root, or in a
// user namespace of its own where root is not to be had; none where neither works.
inline std::optional<std::vector<std::string>> pid_namespace_words_for_hosts() {
  static const auto words = []() -> std::optional<std::vector<std::string>> {
    if (own_pid_namespaces_work()) return std::vector<std::string>{"-p", "-f", "--mount-proc"};
    if (std::system("unshare -r -p -f --mount-proc true >/dev/null 2>&1") == 0)
      return std::vector<std::string>{"-r", "-p", "-f", "--mount-proc"};
    return std::nullopt;
  }();
  return words;
}

inline bool own_pid_namespaces_for_hosts_work() { return pid_namespace_words_for_hosts().has_value(); }

inline HostProgram start_in_own_pid_namespace(std::vector<std::string> args) {
  std::vector<std::string> words = {"/usr/bin/unshare"};
  const auto options = pid_namespace_words_for_hosts().value_or(std::vector<std::string>{"-p", "-f", "--mount-proc"});
  words.insert(words.end(), options.begin(), options.end());
  for (const char* word : {"/bin/sh", "-c", "\"$@\"; exec sleep 300", "sh"}) words.emplace_back(word);
  words.insert(words.end(), args.begin(), args.end());
  return start_host_program(std::move(words));
}

// The pid `pid` has in its own pid namespace, as a process there reads its own `$$`; 0 when
// it cannot be read.
inline pid_t pid_in_own_namespace(pid_t pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  const auto line = status.find("\nNSpid:");
  if (line == std::string::npos) return 0;
  const auto end = status.find('\n', line + 1);
  const std::string numbers = status.substr(line + 7, end == std::string::npos ? std::string::npos : end - line - 7);
  const auto last = numbers.find_last_of(" \t");
  return static_cast<pid_t>(std::atol(numbers.c_str() + (last == std::string::npos ? 0 : last + 1)));
}

// Ends the namespace: its init (the child of unshare) takes every process in it along.
inline void end_own_pid_namespace(pid_t unshare) {
  for (pid_t child : children_of(unshare)) ::kill(child, SIGKILL);
  ::kill(unshare, SIGKILL);
  ::waitpid(unshare, nullptr, 0);
}

// Ends the namespace at the end of a scope, also one a failed check left early.
struct PidNamespaceEnd {
  explicit PidNamespaceEnd(pid_t started) : unshare(started) {}
  ~PidNamespaceEnd() { end_own_pid_namespace(unshare); }
  PidNamespaceEnd(const PidNamespaceEnd&) = delete;
  PidNamespaceEnd& operator=(const PidNamespaceEnd&) = delete;
  pid_t unshare;
};

inline constexpr const char* kOwnNamespaceRunVariable = "KORVANE_TEST_IN_OWN_PID_NAMESPACE";

// Whether this run of the test is the one in a namespace of its own.
inline bool in_own_pid_namespace_run() { return std::getenv(kOwnNamespaceRunVariable) != nullptr; }

// Called first in a test body: runs the current test again, alone, in a pid
// namespace of its own and checks that it passed; true then, and the body
// returns. False in that run itself, and where no namespace can be had (the
// test runs here then, beside whatever else runs). The run inside is this
// test program given this test's name alone, so it answers no other word.
inline bool ran_in_own_pid_namespace() {
  if (in_own_pid_namespace_run() || !own_pid_namespaces_work()) return false;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  std::vector<std::string> words = {"/usr/bin/unshare", "-p", "-f", "--kill-child", "--mount-proc",
                                    // A shell is the namespace's init, as on a host: the test is
                                    // not pid 1, and orphans that no subreaper takes are reaped.
                                    "/bin/sh", "-c", "\"$@\"; exit $?", "sh", self.string(),
                                    "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name()};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  entries.push_back(std::string(kOwnNamespaceRunVariable) + "=1");
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  if (pid <= 0) return true;
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run in a pid namespace of its own failed";
  return true;
}

}  // namespace korvane::support
