// Matching the lines of a hand-edited memory view to the stored entries.
#include "store/memory/memory_view_reload.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "store/memory/memory_categories.h"
#include "store/memory/memory_migration_parser.h"
#include "store/memory/memory_views.h"

namespace korvane::memory {
namespace {

using records::MemoryEntry;

bool shown_in(const MemoryEntry& entry, std::string_view file) {
  return !entry.archived && category_view_file(entry.category) == file;
}

// The entry as the view's reader sees its own rendering: the fields a line is
// compared with, so that only what the builder changed is taken.
std::optional<MemoryViewLine> as_rendered(const MemoryEntry& entry, std::string_view file) {
  auto lines = parse_memory_view_lines(file, memory_entry_line(entry));
  if (lines.empty()) return std::nullopt;
  return std::move(lines.front());
}

// Takes into `entry` each field the line changed; whether any was.
bool take_changes(MemoryEntry& entry, const MemoryViewLine& line, const std::optional<MemoryViewLine>& before) {
  bool changed = false;
  const auto take = [&](auto& field, const auto& edited, const auto& rendered) {
    if (edited == rendered) return;
    field = edited;
    changed = true;
  };
  const MemoryEntry& edited = line.entry;
  take(entry.summary, edited.summary, before ? before->entry.summary : entry.summary);
  take(entry.content, edited.content, before ? before->entry.content : entry.content);
  if (line.has_trailer) {
    take(entry.source_task_id, edited.source_task_id, before ? before->entry.source_task_id : entry.source_task_id);
    take(entry.importance, edited.importance, before ? before->entry.importance : entry.importance);
  }
  take(entry.category, edited.category, entry.category);
  return changed;
}

}  // namespace

std::vector<MemoryEntry> take_in_edited_view(std::vector<MemoryEntry> stored, std::string_view file,
                                             std::string_view edited_text, std::string_view now) {
  // The positions of the view's active entries by id, and by summary for lines without one.
  std::unordered_map<std::string, std::vector<std::size_t>> by_id;
  std::vector<std::string> ids_in_order;
  for (std::size_t at = 0; at < stored.size(); ++at) {
    if (!shown_in(stored[at], file)) continue;
    auto& positions = by_id[stored[at].id];
    if (positions.empty()) ids_in_order.push_back(stored[at].id);
    positions.push_back(at);
  }
  std::unordered_set<std::string> claimed;
  const auto claim_by_summary = [&](const std::string& summary) -> std::optional<std::string> {
    for (const std::string& id : ids_in_order) {
      if (!claimed.contains(id) && stored[by_id[id].front()].summary == summary) return id;
    }
    return std::nullopt;
  };

  std::vector<MemoryEntry> added;
  for (MemoryViewLine& line : parse_memory_view_lines(file, edited_text)) {
    std::optional<std::string> id;
    if (line.tagged_id && by_id.contains(*line.tagged_id) && !claimed.contains(*line.tagged_id)) id = line.tagged_id;
    if (!id) id = claim_by_summary(line.entry.summary);
    if (!id) {
      line.entry.created_at = line.entry.updated_at = std::string(now);
      added.push_back(std::move(line.entry));
      continue;
    }
    claimed.insert(*id);
    for (std::size_t at : by_id[*id]) {
      const auto before = as_rendered(stored[at], file);
      if (take_changes(stored[at], line, before)) stored[at].updated_at = std::string(now);
    }
  }
  for (const std::string& id : ids_in_order) {
    if (claimed.contains(id)) continue;
    for (std::size_t at : by_id[id]) {
      stored[at].archived = true;
      stored[at].updated_at = std::string(now);
    }
  }
  for (MemoryEntry& entry : added) stored.push_back(std::move(entry));
  return stored;
}

}  // namespace korvane::memory
