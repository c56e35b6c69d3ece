// A plain queue of tasks served by detached threads.
#include "platform/gtk/worker_pool.h"

#include <cstdlib>
#include <string>
#include <thread>

namespace korvane::platform {

// Serves posted tasks first in, first out on a fixed number of threads, at least one, which the
// first post starts. The threads loop for good and use this pool throughout, so it must outlive
// them.
WorkerPool::WorkerPool(unsigned threads) : threads_(threads == 0 ? 1 : threads) {}

void WorkerPool::post(std::function<void()> task) {
  std::lock_guard held(mutex_);
  if (!started_) {
    started_ = true;
    for (unsigned i = 0; i < threads_; ++i) std::thread([this] { work(); }).detach();
  }
  queue_.push_back(std::move(task));
  wake_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock held(mutex_);
      wake_.wait(held, [&] { return !queue_.empty(); });
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so other threads can post and take tasks meanwhile.
    task();
  }
}

unsigned worker_thread_count() {
  if (const char* text = std::getenv("KORVANE_WORKER_THREADS")) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= 64) return static_cast<unsigned>(value);
  }
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may give 0 when the count is unknown.
  return cores < 2 ? 2 : cores;
}

}  // namespace korvane::platform
