// Runs a program as a real child process: bytes on its stdin, its stdout and
// stderr collected, its exit status returned.
#pragma once

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane::testing {

// Spawns a program on three pipes, then runs a poll loop that feeds stdin and collects both
// outputs until all three are closed, and finally reaps the child. The raw wait status goes into
// the result, where exited_zero decodes it.
struct ChildResult {
  // On Linux -1 does not decode as a normal exit, so a result returned after a failed pipe or
  // spawn never passes for exit 0.
  int wait_status = -1;
  std::string out;
  std::string err;

  bool exited_zero() const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }
};

// Runs program with no arguments and exactly the given environment ("NAME=value"),
// in the folder cwd. Stdin is a pipe fed with input; a child that stops reading
// early simply leaves the rest unwritten.
inline ChildResult run_child(const std::string& program, std::string_view input,
                             const std::vector<std::string>& environment, const std::string& cwd) {
  // Without this, writing to a child that has closed its stdin would kill the test process instead
  // of failing with EPIPE. The setting is process-wide and stays in place after the call.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the pipe ends themselves out of the child; only the dup2 copies on 0, 1
  // and 2 survive. A child that inherited in[1] would never see its stdin end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Applies in the child before the exec, so a relative program path is looked up from cwd.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The parent's copies of the child's ends go next: with out[1] or err[1] still open here, read
  // would never return 0.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ChildResult result;
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }

  std::size_t written = 0;
  int stdin_fd = in[1];
  if (input.empty()) {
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
      // A hang-up or error also sets revents, so it reaches the read or write below, which closes
      // the descriptor.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == stdin_fd) {
        const ssize_t put = ::write(stdin_fd, input.data() + written, input.size() - written);
        if (put > 0) written += static_cast<std::size_t>(put);
        if (put < 0 && errno == EINTR) continue;
        // A child that stopped reading ends up here through put < 0, and its output is still
        // collected.
        if (put <= 0 || written == input.size()) {
          ::close(stdin_fd);
          stdin_fd = -1;
        }
      } else {
        const bool is_out = fds[i].fd == out[0];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
          (is_out ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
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

}  // namespace korvane::testing
