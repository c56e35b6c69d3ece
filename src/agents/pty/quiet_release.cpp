// A thread of its own that waits for the end of a quiet spell, then hands back free pages.
#include "agents/pty/quiet_release.h"

#include <malloc.h>

#include <utility>

#include "store/state/state.h"

namespace korvane::pty {

QuietRelease::QuietRelease() : QuietRelease([] { (void)malloc_trim(0); }) {}

QuietRelease::QuietRelease(Release release) : release_(std::move(release)) {}

QuietRelease::~QuietRelease() {
  {
    std::lock_guard held(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void QuietRelease::after_quiet(std::chrono::milliseconds quiet) {
  {
    std::lock_guard held(mutex_);
    if (stopping_) return;
    due_ = std::chrono::steady_clock::now() + quiet;
    // Made on the first call: a program that never ran a session has no thread for it.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

std::size_t QuietRelease::releases() const {
  std::lock_guard held(mutex_);
  return releases_;
}

void QuietRelease::run() {
  std::unique_lock held(mutex_);
  for (;;) {
    wake_.wait(held, [&] { return stopping_ || due_; });
    if (stopping_) return;
    // A call meanwhile moves the end of the spell.
    if (std::chrono::steady_clock::now() < *due_) {
      const auto due = *due_;
      wake_.wait_until(held, due, [&] { return stopping_ || due_ != due; });
      continue;
    }
    due_.reset();
    held.unlock();
    release_();
    held.lock();
    ++releases_;
  }
}

void release_memory_after_quiet(state::AppState& state, std::chrono::milliseconds quiet) {
  state.kept.get<QuietRelease>().after_quiet(quiet);
}

}  // namespace korvane::pty
