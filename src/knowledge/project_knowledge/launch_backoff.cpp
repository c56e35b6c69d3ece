// The start gate of background agent runs with its doubling wait.
#include "knowledge/project_knowledge/launch_backoff.h"

#include <utility>

#include "store/state/state.h"

namespace korvane::project_knowledge {

// One mutex guards a map with an entry per key: a claim counts a start and moves the next allowed
// time out, then a release takes that claim back or a success erases the entry.
LaunchBackoff::LaunchBackoff(LaunchBackoffLimits limits, Clock clock) : limits_(limits), clock_(std::move(clock)) {}

bool LaunchBackoff::try_claim(const std::string& key) {
  const auto now = clock_();
  const std::lock_guard lock(mutex_);
  auto [at, fresh] = starts_.try_emplace(key);
  Starts& starts = at->second;
  if (!fresh && now < starts.next_allowed) return false;
  auto wait = limits_.first_wait;
  // With the default limits the waits are 15, 30, 60, 120 and 240 minutes, then 360, as the fifth
  // doubling gives 480 and is cut. Stopping at longest_wait also keeps a high count from
  // overflowing the duration.
  for (unsigned doubled = 0; doubled < starts.unsettled && wait < limits_.longest_wait; ++doubled) wait *= 2;
  if (wait > limits_.longest_wait) wait = limits_.longest_wait;
  // One earlier time is kept, so a release restores the state before the latest claim; for a first
  // claim that is now, which lets a retry through at once.
  starts.earlier_next_allowed = fresh ? now : starts.next_allowed;
  starts.next_allowed = now + wait;
  ++starts.unsettled;
  return true;
}

void LaunchBackoff::release(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const auto at = starts_.find(key);
  if (at == starts_.end() || at->second.unsettled == 0) return;
  --at->second.unsettled;
  at->second.next_allowed = at->second.earlier_next_allowed;
}

void LaunchBackoff::succeeded(const std::string& key) {
  const std::lock_guard lock(mutex_);
  starts_.erase(key);
}

void LaunchBackoff::forget_all() {
  const std::lock_guard lock(mutex_);
  starts_.clear();
}

namespace {

// One type per kind of run, so the state keeps a gate of each.
struct CuratorGate {
  LaunchBackoff gate;
};
struct ProfileGate {
  LaunchBackoff gate;
};

}  // namespace

LaunchBackoff& curator_launch_backoff(state::AppState& state) { return state.kept.get<CuratorGate>().gate; }

LaunchBackoff& profile_extraction_backoff(state::AppState& state) { return state.kept.get<ProfileGate>().gate; }

}  // namespace korvane::project_knowledge
