// The grooming agent's changes of one backlog item: the groomed fields, and the
// marks that its grooming pass is complete or has failed. Each loads, changes
// and rewrites the item under the item file's keyed lock, so a builder's edit
// is never lost.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/backlog/backlog_item.h"
#include "base/result.h"

namespace korvane::backlog {

// A field that is left, set, or (where the item allows none) cleared.
template <typename T>
struct FieldChange {
  enum class Kind { keep, set, clear };
  Kind kind = Kind::keep;
  T value{};
  static FieldChange set_to(T v) { return {Kind::set, std::move(v)}; }
  static FieldChange cleared() { return {Kind::clear, T{}}; }
};

struct BacklogItemChanges {
  std::optional<std::string> title;
  std::optional<std::string> type;
  FieldChange<std::string> epic;
  FieldChange<std::string> module;
  FieldChange<std::string> size;
  FieldChange<std::string> duplicate_of;
  std::optional<std::vector<std::string>> labels;
  std::optional<std::string> raw_text;
  std::optional<std::vector<std::string>> depends_on;
};

// Applies the changes and rewrites the item. The size must be xs, s, m, l or
// xl (trimmed, any case); dependency ids are trimmed, empty ones and the
// item's own id dropped, repeats kept once, and a malformed one fails with the
// id check's text. Nothing is written on any failure.
Result<BacklogItem> apply_backlog_item_update(const std::filesystem::path& folder, std::string_view id,
                                              const BacklogItemChanges& changes);

// Appends a grooming event and keeps only the newest 10 (the list is oldest first).
void append_grooming_event(BacklogItem& item, GroomingEvent event);

// groomingStatus "completed", groomedAt now, groomingError cleared, one
// "grooming_completed" event with the summary (the last 10 events kept).
Result<BacklogItem> mark_grooming_completed(const std::filesystem::path& folder, std::string_view id,
                                            std::string_view summary);

// groomingStatus "failed", groomingError the text, one "grooming_failed" event
// carrying it (the last 10 events kept); groomedAt stays as it was.
Result<BacklogItem> mark_grooming_failed(const std::filesystem::path& folder, std::string_view id,
                                         std::string_view error_text);

}  // namespace korvane::backlog
