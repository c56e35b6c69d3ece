// The shell's worker threads: started on first use, fed from one queue, never
// joined (they end with the process).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace korvane::platform {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  void post(std::function<void()> task);

 private:
  void work();

  unsigned threads_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

// From KORVANE_WORKER_THREADS when set to a number from 1 to 64, else the
// processor count (at least 2).
unsigned worker_thread_count();

}  // namespace korvane::platform
