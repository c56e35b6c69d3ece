// Whether a thread of this process sleeps in a given system call: what a test
// that shows a call blocks waits for, in place of a pause after which, on a
// busy machine, the thread may not even have reached the call.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>

#include "support/session_processes.h"

namespace korvane::support {

// Whether the thread `id` of this process sleeps in one of `calls` (SYS_ numbers) now.
// /proc names the system call a thread is in, and its state: a thread woken by a
// release is no longer "S" once the release has returned, though it may not have run
// yet and its call still shows.
inline bool thread_sleeps_in(pid_t id, std::initializer_list<long> calls) {
  const std::string task = "/proc/self/task/" + std::to_string(id);
  std::ifstream syscall_file(task + "/syscall");
  long call = -1;
  if (!(syscall_file >> call) || std::find(calls.begin(), calls.end(), call) == calls.end()) return false;
  std::ifstream stat_file(task + "/stat");
  std::string stat;
  std::getline(stat_file, stat);
  const auto name_end = stat.rfind(')');
  return name_end != std::string::npos && stat.compare(name_end, 3, ") S") == 0;
}

// A thread that says when it is about to make the call a test means to see block.
class CallingThread {
 public:
  // To call on the thread itself, just before the call.
  void calling() {
    id_ = static_cast<pid_t>(::syscall(SYS_gettid));
    calling_ = true;
  }
  // Whether the thread, once it said so, sleeps in one of `calls` (SYS_ numbers)
  // within `limit` (see thread_sleeps_in).
  bool blocks_in(std::initializer_list<long> calls, std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    return eventually([&] { return calling_ && thread_sleeps_in(id_.load(), calls); }, limit);
  }

 private:
  std::atomic<pid_t> id_{0};
  std::atomic<bool> calling_{false};
};

}  // namespace korvane::support
