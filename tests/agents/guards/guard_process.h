// Runs the hook executable as a real child process through the product's process
// runner: the hook request on its stdin (or a file as stdin), its own TMPDIR, its
// output and exit status collected; or with nobody reading its output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/build_paths.h"
#include "platform/process.h"

extern char** environ;

namespace korvane::guards::testing {

// KORVANE_GUARD_BIN when set, else the real launcher beside the tests.
inline std::string guard_binary() {
  if (const char* bin = std::getenv("KORVANE_GUARD_BIN"); bin != nullptr && *bin != '\0') return bin;
  return support::build_bin_dir() + "/korvane";
}

struct GuardCall {
  std::vector<std::string> args;          // after the program name: guard word, options
  std::string input;                      // written to stdin, then stdin is closed
  std::string tmpdir;                     // TMPDIR of the child
  std::string cwd;                        // working folder of the child; empty keeps ours
  std::optional<std::string> stdin_path;  // opened as stdin in place of `input`
};

struct GuardRun {
  platform::ProcessResult process;
  std::string out;
  std::string err;

  bool exited_zero() const { return process.success(); }
};

inline GuardRun run_guard(const GuardCall& call) {
  platform::ProcessCommand command{.program = guard_binary(), .args = call.args};
  command.working_dir = call.cwd;
  command.env_set = {{"TMPDIR", call.tmpdir}};
  if (call.stdin_path) {
    command.stdin_file = *call.stdin_path;
  } else {
    command.stdin_bytes = call.input;
  }
  GuardRun result;
  auto run = platform::run_process(command);
  if (!run) {
    ADD_FAILURE() << "cannot start " << command.program << ": " << run.error();
    return result;
  }
  result.process = *run;
  result.out = run->out;
  result.err = run->err;
  return result;
}

// Runs the hook executable with stdin from `request_file` and stdout a pipe whose
// reading end is already closed, as when the agent CLI stopped reading; gives the
// wait status (or -1 when it could not run).
inline int run_guard_unread(const std::vector<std::string>& args, const std::string& request_file,
                            const std::string& tmpdir) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  ::close(pipe_ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, request_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  // The child starts with the default SIGPIPE whatever the test runner set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  const std::string program = guard_binary();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment{"TMPDIR=" + tmpdir};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_ends[1]);
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace korvane::guards::testing
