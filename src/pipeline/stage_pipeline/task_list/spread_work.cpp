// Indices are handed out in small runs from one counter, so a thread that
// meets slow folders does not hold up the others' share.
#include "pipeline/stage_pipeline/task_list/spread_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace korvane::stage_pipeline {

void spread_work(std::size_t count, std::size_t max_threads, std::size_t min_per_thread,
                 const std::function<void(std::size_t)>& work) {
  constexpr std::size_t kRun = 16;
  const std::size_t threads = std::clamp<std::size_t>(count / std::max<std::size_t>(min_per_thread, 1), 1,
                                                      std::max<std::size_t>(max_threads, 1));
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto drain = [&] {
    for (;;) {
      const std::size_t begin = next.fetch_add(kRun, std::memory_order_relaxed);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + kRun);
      for (std::size_t i = begin; i < end; ++i) {
        try {
          work(i);
        } catch (...) {
          const std::lock_guard held(failure_mutex);
          if (!failure) failure = std::current_exception();
        }
      }
    }
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  // A thread that cannot be started leaves its share to the others.
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(drain);
  } catch (const std::system_error&) {}
  drain();
  helpers.clear();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace korvane::stage_pipeline
