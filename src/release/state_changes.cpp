// Three-way write of a task state: the operation's changes over the file's current content.
#include "release/state_changes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "codec/record.h"
#include "task_store/state_file.h"

namespace korvane::release {
namespace {

// Merges one operation's edits to a task state into whatever the file holds at write time.
// write_state_changes runs apply_changes inside the update callback, so the merge works on the
// content handed over there. apply_changes compares baseline with state as JSON, lays the
// differing keys over that content and treats the events list apart, with appended_to telling
// whether baseline's events are still an unchanged prefix.
bool appended_to(const std::vector<nlohmann::json>& events, const std::vector<nlohmann::json>& baseline) {
  return events.size() >= baseline.size() && std::equal(baseline.begin(), baseline.end(), events.begin());
}

Result<void> apply_changes(records::StateJson& current, const records::StateJson& baseline,
                           const records::StateJson& state) {
  const nlohmann::json before = codec::to_value(baseline);
  const nlohmann::json after = codec::to_value(state);
  nlohmann::json merged = codec::to_value(current);
  for (const nlohmann::json* side : {&before, &after}) {
    for (const auto& [key, ignored] : side->items()) {
      if (key == "events") continue;
      auto was = before.find(key);
      auto now = after.find(key);
      // The key comes from one of the two sides, so at least one iterator is valid. The first test
      // catches a key found on one side only, and *was and *now are read only when both exist.
      const bool changed = (was == before.end()) != (now == after.end()) || (now != after.end() && *was != *now);
      if (!changed) continue;
      if (now == after.end()) {
        merged.erase(key);
      } else {
        merged[key] = *now;
      }
    }
  }
  auto result = codec::from_value<records::StateJson>(merged);
  if (!result) return fail("Failed to merge state.json changes: " + result.error().message);
  records::StateJson next = std::move(*result);
  // With 3 baseline events, 5 in state and 4 in current, the last 2 of state go after the 4,
  // giving 6.
  if (appended_to(state.events, baseline.events)) {
    next.events = current.events;
    next.events.insert(next.events.end(), state.events.begin() + static_cast<std::ptrdiff_t>(baseline.events.size()),
                       state.events.end());
  } else {
    next.events = state.events;
  }
  current = std::move(next);
  return {};
}

}  // namespace

Result<void> write_state_changes(const std::filesystem::path& task_folder, const records::StateJson& baseline,
                                 records::StateJson& state) {
  if (!task_store::read_state_json(task_folder)) return task_store::write_state_json(task_folder, state);
  auto written = task_store::update_state_json(
      task_folder, [&](records::StateJson& current) { return apply_changes(current, baseline, state); });
  if (!written) return fail(written.error());
  // baseline still holds the old copy. A later call needs one taken from this new state, or other
  // writers' changes merged here would count as the operation's own.
  state = std::move(*written);
  return {};
}

}  // namespace korvane::release
