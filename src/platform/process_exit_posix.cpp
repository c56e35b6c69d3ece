// Waiting for a process to end. A zombie still exists for kill(pid, 0), so an
// exited child of ours would never read as gone: for our own children waitid
// with WNOWAIT reports the exit and leaves the reaping to the child's owner.
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process_exit.h"

namespace korvane::platform {
namespace {

constexpr std::chrono::milliseconds kExitPoll{50};

// The state letter of /proc/<pid>/stat, after the parenthesised name; 0 when unreadable.
char proc_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '\0';
}

bool has_ended(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
  // ECHILD: not a child of ours (or already reaped), so ask whether it exists at all.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  return proc_state(pid) == 'Z';
}

}  // namespace

bool wait_for_process_exit(std::uint32_t pid, std::chrono::milliseconds limit) {
  if (pid == 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (has_ended(static_cast<pid_t>(pid))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kExitPoll);
  }
}

}  // namespace korvane::platform
