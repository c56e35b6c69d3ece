// The line union of a memory log and the one-entry-per-id rule.
#include "git/sync/memory_log_union.h"

#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "base/text_lines.h"
#include "base/utf8.h"

namespace korvane::sync {
namespace {

std::string memory_entry_updated_at(const nlohmann::json& entry) {
  const auto found = entry.find("updatedAt");
  return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::string> memory_entry_id(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto found = entry.find("id");
  if (found == entry.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::vector<std::string_view> memory_log_lines(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  // split_lines gives the empty text after a final line feed as a line; the union does not.
  if (!lines.empty() && lines.back().empty() && (text.empty() || text.back() == '\n')) lines.pop_back();
  return lines;
}

std::string union_memory_log(std::string_view ours, std::string_view theirs) {
  std::string result;
  std::set<std::string_view, std::less<>> taken;
  for (std::string_view side : {ours, theirs}) {
    for (std::string_view line : memory_log_lines(side)) {
      line = trim_white_space(line);
      if (line.empty() || !taken.insert(line).second) continue;
      result.append(line);
      result.push_back('\n');
    }
  }
  return result;
}

std::vector<nlohmann::json> dedupe_memory_entries(const std::vector<nlohmann::json>& entries) {
  std::vector<nlohmann::json> kept;
  std::map<std::string, std::size_t, std::less<>> position_of_id;
  for (const nlohmann::json& entry : entries) {
    const std::optional<std::string> id = memory_entry_id(entry);
    if (!id) {
      kept.push_back(entry);
      continue;
    }
    const auto [found, inserted] = position_of_id.try_emplace(*id, kept.size());
    if (inserted) {
      kept.push_back(entry);
      continue;
    }
    nlohmann::json& holder = kept[found->second];
    // On equal times the later line wins: it is the remote side's after the union.
    if (memory_entry_updated_at(entry) >= memory_entry_updated_at(holder)) holder = entry;
  }
  return kept;
}

}  // namespace korvane::sync
