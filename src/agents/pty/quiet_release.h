// The allocator's free pages handed back to the system once no terminal session of the
// program has ended for a quiet spell. Every agent's start and end reads and writes its
// task's state.json whole, and the passing blocks of that work grow with the task's
// event log (three events a start and stop); the allocator kept the largest of them in
// each of its heaps for good, some 15 MB after 600 starts of one task's agent, freed
// but never given back. The window hands back its own at its quiet spells
// (platform/gtk/page_collection.cpp); this is the back end's, with or without a window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace korvane::state {
class AppState;
}

namespace korvane::pty {

class QuietRelease {
 public:
  using Release = std::function<void()>;
  // By default the release is malloc_trim(0).
  QuietRelease();
  explicit QuietRelease(Release release);
  // A release still waiting for its spell's end does not run.
  ~QuietRelease();
  QuietRelease(const QuietRelease&) = delete;
  QuietRelease& operator=(const QuietRelease&) = delete;

  // The release runs once `quiet` has passed with no later call; a later call starts
  // the spell again, so a run of ends gives one release after the last.
  void after_quiet(std::chrono::milliseconds quiet);
  // How many releases have run.
  std::size_t releases() const;

 private:
  void run();

  Release release_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::chrono::steady_clock::time_point> due_;
  std::size_t releases_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// A session of the state has ended: the state's release runs once no other has ended
// for `quiet` (the sessions' quiet_before_release). Other sessions may still run: an
// agent left at work in one task holds back nothing that starts and stops in another.
void release_memory_after_quiet(state::AppState& state, std::chrono::milliseconds quiet);

}  // namespace korvane::pty
