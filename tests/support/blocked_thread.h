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

// A thread that says when it is about to make the call a test means to see block.
class CallingThread {
 public:
  // To call on the thread itself, just before the call.
  void calling() {
    id_ = static_cast<pid_t>(::syscall(SYS_gettid));
    calling_ = true;
  }
  // Whether the thread, once it said so, sleeps in one of `calls` (SYS_ numbers)
  // within `limit`. /proc names a sleeping thread's system call; a running one is "running".
  bool blocks_in(std::initializer_list<long> calls, std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    return eventually(
        [&] {
          if (!calling_) return false;
          std::ifstream file("/proc/self/task/" + std::to_string(id_.load()) + "/syscall");
          long call = -1;
          return file >> call && std::find(calls.begin(), calls.end(), call) != calls.end();
        },
        limit);
  }

 private:
  std::atomic<pid_t> id_{0};
  std::atomic<bool> calling_{false};
};

}  // namespace korvane::support
