// Three-way write of a task state: an operation's changes over the file's current content.
#include "store/task_store/state_edit.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "base/codec/record.h"
#include "store/task_store/state_file.h"

namespace korvane::task_store {
namespace {

bool appended_to(const std::vector<nlohmann::json>& events, const std::vector<nlohmann::json>& baseline) {
  return events.size() >= baseline.size() && std::equal(baseline.begin(), baseline.end(), events.begin());
}

// `current` takes every difference between `before` and `after`.
void merge_object(nlohmann::ordered_json& current, const nlohmann::ordered_json& before,
                  const nlohmann::ordered_json& after) {
  auto take = [&](const std::string& key) {
    auto was = before.find(key);
    auto now = after.find(key);
    const bool had = was != before.end();
    const bool has = now != after.end();
    if (had == has && (!has || *was == *now)) return;
    if (!has) {
      current.erase(key);
    } else if (had && was->is_object() && now->is_object() && current.contains(key) && current[key].is_object()) {
      merge_object(current[key], *was, *now);
    } else {
      current[key] = *now;
    }
  };
  for (const auto& [key, ignored] : before.items()) take(key);
  for (const auto& [key, ignored] : after.items()) {
    if (!before.contains(key)) take(key);
  }
}

Result<records::StateJson> merged_state(const records::StateJson& current, const StateEdit& edit) {
  // In written order, read back as text: the members a newer version wrote
  // keep their places among the fields through the merge.
  nlohmann::ordered_json before = codec::to_ordered_value(edit.baseline);
  nlohmann::ordered_json after = codec::to_ordered_value(edit.state);
  nlohmann::ordered_json merged = codec::to_ordered_value(current);
  before.erase("events");
  after.erase("events");
  merge_object(merged, before, after);
  auto result = codec::from_text<records::StateJson>(to_compact_json(merged));
  if (!result) return fail("Failed to merge state.json changes: " + result.error().message);
  records::StateJson next = std::move(*result);
  if (appended_to(edit.state.events, edit.baseline.events)) {
    next.events = current.events;
    next.events.insert(next.events.end(),
                       edit.state.events.begin() + static_cast<std::ptrdiff_t>(edit.baseline.events.size()),
                       edit.state.events.end());
  } else {
    next.events = edit.state.events;
  }
  return next;
}

}  // namespace

Result<StateEdit> read_state_edit(const std::filesystem::path& task_folder) {
  return edit_of(KORVANE_TRY(read_state_json(task_folder)));
}

StateEdit edit_of(records::StateJson as_read) {
  StateEdit edit{as_read, std::move(as_read)};
  return edit;
}

Result<void> write_state_edit(const std::filesystem::path& task_folder, StateEdit& edit,
                              const FinalChange& final_change) {
  const bool edited = edit.state != edit.baseline;
  std::optional<records::StateJson> seen;
  auto written = KORVANE_TRY(rewrite_state_json(
      task_folder, [&](std::optional<records::StateJson> current) -> Result<std::optional<records::StateJson>> {
        // A file that cannot be read any more is replaced by the copy.
        records::StateJson next = current ? KORVANE_TRY(merged_state(*current, edit)) : edit.state;
        const bool changed = final_change && KORVANE_TRY(final_change(next));
        if (changed || edited) return next;
        seen = std::move(current);  // nothing to write: the edit takes the file as it is
        return std::nullopt;
      }));
  if (written) {
    edit = edit_of(std::move(*written));
  } else if (seen) {
    edit = edit_of(std::move(*seen));
  }
  return {};
}

}  // namespace korvane::task_store
