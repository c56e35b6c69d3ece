// Test aid: terminal sessions whose process is a real child (`sleep 30`),
// so stopping a session really signals a process the test can reap.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "agents/pty/pty_session.h"

extern char** environ;

namespace korvane::testing {

// What happened to one child, shared between the session and the test.
struct ChildRecord {
  pid_t pid = -1;
  std::vector<pty::StopKind> stops;
  std::vector<std::chrono::milliseconds> destroy_limits;
  bool fail_destroy = false;
  std::function<void()> during_destroy;
};

class ChildProcess : public pty::SessionProcess {
 public:
  explicit ChildProcess(std::shared_ptr<ChildRecord> record) : record_(std::move(record)) {}

  void begin_stop(pty::StopKind kind, std::chrono::milliseconds) override {
    record_->stops.push_back(kind);
    ::kill(record_->pid, kind == pty::StopKind::graceful ? SIGINT : SIGKILL);
  }

  Result<void> kill_for_destroy(std::chrono::milliseconds limit) override {
    record_->destroy_limits.push_back(limit);
    if (record_->during_destroy) record_->during_destroy();
    if (record_->fail_destroy) return fail("child still running");
    ::kill(record_->pid, SIGKILL);
    return {};
  }

 private:
  std::shared_ptr<ChildRecord> record_;
};

inline pid_t spawn_sleeper() {
  pid_t pid = -1;
  char program[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {program, seconds, nullptr};
  // A test runner started in the background of a shell ignores SIGINT, and an
  // ignored signal survives exec: the graceful stop would then end nothing.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int spawned = ::posix_spawnp(&pid, "sleep", nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw std::runtime_error("cannot start sleep");
  return pid;
}

// True while the child has not ended.
inline bool still_running(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

// Waits for the child and gives the signal that ended it (0 for a normal exit).
inline int ending_signal(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Kills and reaps whatever is still running (children already reaped are skipped).
inline void reap_all(const std::vector<std::shared_ptr<ChildRecord>>& records) {
  for (const auto& record : records) {
    if (record->pid <= 0) continue;
    ::kill(record->pid, SIGKILL);
    int status = 0;
    ::waitpid(record->pid, &status, 0);
  }
}

}  // namespace korvane::testing
