// The session reaper's loop: signals through a signalfd, the command's end by
// SIGCHLD, the end of the tree in stop-then-kill rounds until no child is left.
#include "platform/containment/session_reaper.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/proc_table.h"

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

// Sent when the thread that started us ends; only a changed parent counts.
constexpr int kParentDeathSignal = SIGUSR1;
// A tree still not empty after this is stuck in the kernel; the reaper ends anyway.
constexpr auto kTreeEndLimit = 10s;

int code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

class Reaper {
 public:
  Reaper(pid_t application, char** command) : application_(application), command_(command) {}

  int run() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_PDEATHSIG, kParentDeathSignal);
    sigset_t watched;
    sigemptyset(&watched);
    // The terminal's signals reach the whole foreground group, the reaper too:
    // they are the command's, read here and dropped.
    for (int signal_number :
         {SIGCHLD, kParentDeathSignal, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
      sigaddset(&watched, signal_number);
    ::sigprocmask(SIG_BLOCK, &watched, nullptr);
    signals_ = ::signalfd(-1, &watched, SFD_CLOEXEC);
    ::fcntl(kReaperLifelineFd, F_SETFD, FD_CLOEXEC);
    if (signals_ < 0 || ::getppid() != application_) return 127;
    if (!start_command()) return 127;
    for (;;) {
      pollfd fds[2] = {{.fd = kReaperLifelineFd, .events = POLLIN, .revents = 0},
                       {.fd = signals_, .events = POLLIN, .revents = 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) break;
      if ((fds[1].revents & POLLIN) && !handle_signals()) break;
    }
    end_tree();
    return command_code_.value_or(128 + SIGKILL);
  }

 private:
  bool start_command() {
    command_pid_ = ::fork();
    if (command_pid_ < 0) {
      int error = errno;
      (void)!::write(kReaperStartReportFd, &error, sizeof error);
      return false;
    }
    if (command_pid_ == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::prctl(PR_SET_PDEATHSIG, 0);
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      ::execv(command_[0], command_);
      int error = errno;
      (void)!::write(kReaperStartReportFd, &error, sizeof error);
      _exit(127);
    }
    ::close(kReaperStartReportFd);
    return true;
  }

  // False once the tree must end: the command has ended or our parent has.
  // One SIGCHLD may stand for several ended children: all are reaped.
  bool handle_signals() {
    signalfd_siginfo info;
    if (::read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return true;
    const int signal_number = static_cast<int>(info.ssi_signo);
    if (signal_number == kParentDeathSignal && ::getppid() != application_) return false;
    if (signal_number == SIGCHLD) reap_children();
    return !command_code_;
  }

  // False when no child is left at all.
  bool reap_children() {
    for (;;) {
      int status = 0;
      pid_t ended = ::waitpid(-1, &status, WNOHANG);
      if (ended == 0) return true;
      if (ended < 0) return errno != ECHILD;
      if (ended == command_pid_) command_code_ = code_of(status);
    }
  }

  // Everything below us: as subreaper we are every orphan's parent, so the
  // tree is complete by parent chains, and no child left means no process left.
  void end_tree() {
    const pid_t self = ::getpid();
    const auto deadline = std::chrono::steady_clock::now() + kTreeEndLimit;
    while (reap_children() && std::chrono::steady_clock::now() < deadline) {
      auto tree = with_descendants(scan_processes(), {self});
      tree.erase(self);
      // Stopped first, so none forks between the scan and the kill.
      for (pid_t pid : tree) ::kill(pid, SIGSTOP);
      for (pid_t pid : tree) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(1ms);
    }
  }

  const pid_t application_;
  char** const command_;
  int signals_ = -1;
  pid_t command_pid_ = -1;
  std::optional<int> command_code_;
};

}  // namespace

std::optional<int> run_session_reaper(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != kSessionReaperWord) return std::nullopt;
  if (argc < 4) return 2;
  char* end = nullptr;
  long application = std::strtol(argv[2], &end, 10);
  if (application <= 0 || *end != '\0') return 2;
  return Reaper(static_cast<pid_t>(application), argv + 3).run();
}

}  // namespace korvane::platform
