// Choosing, ranking and laying out the memory entries injected into a context.
#include "store/memory/memory_injection.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/logging/log.h"
#include "store/memory/memory_categories.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_service.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_usage_log.h"

namespace korvane::memory {
namespace {

// Counts the entry lines and one line break for each; the headings are not measured.
constexpr std::size_t kBudgetBytes = 12000;

// A missing key and a value of another type both read as empty, so a malformed entry does not
// throw here.
std::string text_of(const nlohmann::json& entry, const char* key) {
  auto found = entry.find(key);
  return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

float float_of(const nlohmann::json& entry, const char* key) {
  auto found = entry.find(key);
  return found != entry.end() && found->is_number() ? found->get<float>() : 0.0f;
}

// The share of helpful votes: 3 helpful and 1 noise give 0.75. No votes at all gives 0, which also
// avoids dividing by zero and ranks the same as only bad votes.
float helpfulness(const nlohmann::json& entry) {
  const float helpful = float_of(entry, "helpfulCount");
  const float total = helpful + float_of(entry, "noiseCount") + float_of(entry, "misleadingCount");
  return total == 0.0f ? 0.0f : helpful / total;
}

// Archived entries, and those another entry replaced, are no longer part of the memory.
bool is_active(const nlohmann::json& entry) {
  auto archived = entry.find("archived");
  if (archived != entry.end() && archived->is_boolean() && archived->get<bool>()) return false;
  return text_of(entry, "supersededBy").empty();
}

// Best first: importance, helpfulness, most recently read (read before never read), newest.
// NaN compares as equal, so the stable sort keeps file order there.
bool ranks_before(const nlohmann::json& a, const nlohmann::json& b) {
  const float importance_a = float_of(a, "importance"), importance_b = float_of(b, "importance");
  if (importance_a > importance_b) return true;
  if (importance_b > importance_a) return false;
  const float ratio_a = helpfulness(a), ratio_b = helpfulness(b);
  if (ratio_a > ratio_b) return true;
  if (ratio_b > ratio_a) return false;
  const std::string used_a = text_of(a, "lastUsedAt"), used_b = text_of(b, "lastUsedAt");
  const bool has_a = a.contains("lastUsedAt") && a["lastUsedAt"].is_string();
  const bool has_b = b.contains("lastUsedAt") && b["lastUsedAt"].is_string();
  // Two entries that were never read both have empty text, so they fall through to the creation
  // time.
  if (has_a != has_b) return has_a;
  // Timestamps are compared as text, which matches time order as long as they share one format and
  // time zone.
  if (used_a != used_b) return used_a > used_b;
  return text_of(a, "createdAt") > text_of(b, "createdAt");
}

// The entry's line as the markdown views show it.
std::string entry_line(const nlohmann::json& entry) {
  std::string content = text_of(entry, "content");
  // The line adds its own full stop after the content, so one at the end is dropped first: "Use
  // tabs." stays "Use tabs." and does not gain a second one.
  if (!content.empty() && content.back() == '.') content.pop_back();
  char importance[32];
  std::snprintf(importance, sizeof importance, "%.1f", static_cast<double>(float_of(entry, "importance")));
  return "- [" + text_of(entry, "id") + "] **" + text_of(entry, "summary") + "** -- " + content +
         ". [source: " + text_of(entry, "sourceTaskId") + ", importance: " + importance + "]";
}

}  // namespace

Result<std::optional<std::string>> load_memory_for_injection(state::AppState& state, const std::filesystem::path& root,
                                                             std::string_view task_id, std::string_view stage,
                                                             const std::vector<MemoryView>& views) {
  (void)initialize_if_needed(memory_entries_cache(state), root);
  std::vector<nlohmann::json> entries = KORVANE_TRY(load_memory_entries(root));

  // Pointers into `entries`, which must not grow, shrink or be reordered while they are in use.
  // Sorting moves the pointers only.
  std::vector<const nlohmann::json*> candidates;
  for (const auto& entry : entries) {
    if (!is_active(entry)) continue;
    const auto view = category_view_file(text_of(entry, "category"));
    if (!view) continue;
    if (std::none_of(views.begin(), views.end(), [&](const MemoryView& wanted) { return wanted.first == *view; }))
      continue;
    candidates.push_back(&entry);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const nlohmann::json* a, const nlohmann::json* b) { return ranks_before(*a, *b); });

  std::map<std::string_view, std::vector<std::string>> lines_by_view;
  std::vector<std::string> taken_ids;
  std::size_t total = 0;
  for (const nlohmann::json* entry : candidates) {
    std::string line = entry_line(*entry);
    total += line.size() + 1;
    // The best entry is taken whatever its size. After that, the first line to pass the budget
    // ends the selection, even if a later one would fit: a line of 11990 bytes brings the total to
    // 11991, a next one of 20 makes it 12012, and the loop stops.
    if (!taken_ids.empty() && total > kBudgetBytes) break;
    // Each candidate passed this same lookup above, so the optional holds a name.
    lines_by_view[*category_view_file(text_of(*entry, "category"))].push_back(std::move(line));
    taken_ids.push_back(text_of(*entry, "id"));
  }
  // Since the first candidate is always taken, this means there were no candidates.
  if (taken_ids.empty()) return std::nullopt;

  const std::string now = now_iso8601();
  std::vector<UsageRecord> reads;
  for (const auto& id : taken_ids) reads.push_back({id, std::string(task_id), std::string(stage), now});
  if (auto recorded = record_reads(state, root, reads); !recorded)
    logging::log_warn("korvane_lib::memory", "[memory] usage record_reads failed; continuing",
                      {{"error", recorded.error()}});

  std::string text = "## Project Memory\n";
  bool first = true;
  // Sections follow the order of `views`, while the lines inside each keep their rank. A view
  // whose entries were all cut by the budget gets no heading.
  for (const auto& [file, heading] : views) {
    auto found = lines_by_view.find(file);
    if (found == lines_by_view.end()) continue;
    if (!first) text += "\n";
    first = false;
    text += "### ";
    text += heading;
    for (const auto& line : found->second) text += "\n" + line;
    // A view listed twice therefore gets its section only the first time.
    lines_by_view.erase(found);
  }
  return text;
}

}  // namespace korvane::memory
