// How often a background agent run (the review curator, the profile extractor)
// may be started for one project while what it derives stays stale. Every
// task creation asks for a refresh; a run that fails, or never settles the
// staleness, must not be started again on each of them: each start is a paid
// agent run. A start waits until the wait of the run before it has passed,
// and that wait doubles with each start that was not followed by a good run.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvane::state {
class AppState;
}

namespace korvane::project_knowledge {

struct LaunchBackoffLimits {
  // The wait after the first start that has not yet been seen to end well.
  std::chrono::steady_clock::duration first_wait = std::chrono::minutes(15);
  std::chrono::steady_clock::duration longest_wait = std::chrono::hours(6);
};

class LaunchBackoff {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit LaunchBackoff(LaunchBackoffLimits limits = {}, Clock clock = &std::chrono::steady_clock::now);

  // Whether a run for `key` (a project root) may start now. When it may, the
  // start is counted: the next one waits first_wait, doubled for each earlier
  // start since the last good run, at most longest_wait.
  bool try_claim(const std::string& key);
  // The claimed start did not happen (the agent could not be spawned): the
  // count and the wait are as they were before the claim.
  void release(const std::string& key);
  // A run of `key` ended well: the next stale period may start one at once.
  void succeeded(const std::string& key);
  // Forgets every start, as a fresh process would; the test transport's scenarios
  // use it to begin with no back-off left by the scenarios before them.
  void forget_all();

 private:
  struct Starts {
    std::chrono::steady_clock::time_point next_allowed;
    unsigned unsettled = 0;
    std::chrono::steady_clock::time_point earlier_next_allowed;
  };
  LaunchBackoffLimits limits_;
  Clock clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Starts> starts_;
};

// The state's own gates, one per kind of run, gone with the state.
LaunchBackoff& curator_launch_backoff(state::AppState& state);
LaunchBackoff& profile_extraction_backoff(state::AppState& state);

}  // namespace korvane::project_knowledge
