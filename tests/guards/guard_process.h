// Runs the hook executable as a real child process: the hook request on its stdin,
// its own TMPDIR, its stdout and exit status collected.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace korvane::guards::testing {

// KORVANE_GUARD_BIN when set, else the real launcher beside the tests.
inline std::string guard_binary() {
  if (const char* bin = std::getenv("KORVANE_GUARD_BIN"); bin != nullptr && *bin != '\0') return bin;
  return std::string(KORVANE_BIN_DIR) + "/korvane";
}

struct GuardCall {
  std::vector<std::string> args;         // after the program name: guard word, options
  std::string input;                     // written to stdin, then stdin is closed
  std::string tmpdir;                    // TMPDIR of the child
  std::string cwd;                       // working folder of the child; empty keeps ours
  std::optional<std::string> stdin_path; // opened as stdin in place of `input`
};

struct GuardRun {
  int wait_status = -1;
  std::string out;
  std::string err;

  bool exited_zero() const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }
};

inline GuardRun run_guard(const GuardCall& call) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string program = guard_binary();
  GuardRun result;
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (call.stdin_path) {
    posix_spawn_file_actions_addopen(&actions, 0, call.stdin_path->c_str(), O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!call.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, call.cwd.c_str());

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : call.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TMPDIR=", 7) != 0) environment.emplace_back(*entry);
  }
  environment.push_back("TMPDIR=" + call.tmpdir);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }

  // stdin, stdout and stderr are served together so no pipe can fill up and stall.
  int stdin_fd = in[1];
  std::size_t written = 0;
  if (call.stdin_path || call.input.empty()) {
    ::close(stdin_fd);
    stdin_fd = -1;
  }
  bool out_open = true, err_open = true;
  char buffer[65536];
  while (out_open || err_open || stdin_fd >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    if (stdin_fd >= 0) fds[count++] = {stdin_fd, POLLOUT, 0};
    if (out_open) fds[count++] = {out[0], POLLIN, 0};
    if (err_open) fds[count++] = {err[0], POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == stdin_fd) {
        const ssize_t put = ::write(stdin_fd, call.input.data() + written, call.input.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put > 0) written += static_cast<std::size_t>(put);
        if (put <= 0 || written == call.input.size()) {
          ::close(stdin_fd);
          stdin_fd = -1;
        }
      } else {
        const bool is_out = fds[i].fd == out[0];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) {
          (is_out ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
        } else {
          ::close(fds[i].fd);
          (is_out ? out_open : err_open) = false;
        }
      }
    }
  }
  while (::waitpid(pid, &result.wait_status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace korvane::guards::testing
