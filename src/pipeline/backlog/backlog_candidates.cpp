// Backlog candidates: items and recent tasks matched by title.
#include "pipeline/backlog/backlog_candidates.h"

#include <algorithm>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_store.h"
#include "base/ascii_case.h"
#include "base/read_text_file.h"
#include "base/utf8.h"

namespace korvane::backlog {

bool contains_ignore_case(std::string_view text, const std::optional<std::string>& query) {
  if (!query) return true;
  const std::string_view trimmed = trim_white_space(*query);
  if (trimmed.empty()) return true;
  return ascii_lower(text).find(ascii_lower(trimmed)) != std::string::npos;
}

std::vector<BacklogItem> list_backlog_items(const std::filesystem::path& folder) {
  std::vector<BacklogItem> items;
  if (!readable_backlog_file(folder, "")) return items;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return items;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!readable_backlog_file(folder, it->path().filename().string())) continue;
    const std::string name = it->path().filename().string();
    if (!name.starts_with("bli-") || !name.ends_with(".md")) continue;
    auto text = read_text_file(it->path());
    if (!text) continue;
    auto item = parse_backlog_item(*text);
    if (item) items.push_back(std::move(*item));
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const BacklogItem& a, const BacklogItem& b) { return a.created_at > b.created_at; });
  return items;
}

BacklogCandidate candidate_of_item(const BacklogItem& item) {
  BacklogCandidate entry{item.id, item.title, "backlog", std::nullopt, item.epic, item.module, item.labels};
  if (!item.type.empty()) entry.item_type = item.type;
  return entry;
}

namespace {

// The text of the first "# " line of task.md, trimmed; reads no further.
std::optional<std::string> task_title(const std::filesystem::path& task_md) {
  const auto text = read_file_bytes(task_md);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("# ")) return std::string(trim_white_space(std::string_view(line).substr(2)));
  }
  return std::nullopt;
}

struct RecentTask {
  BacklogCandidate entry;
  std::filesystem::file_time_type changed;
};

}  // namespace

std::vector<BacklogCandidate> find_recent_tasks_matching(const std::filesystem::path& tasks_folder,
                                                         const std::optional<std::string>& query) {
  std::vector<RecentTask> found;
  std::error_code error;
  std::filesystem::directory_iterator it(tasks_folder, error);
  if (error) return {};
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const auto task_md = it->path() / "task.md";
    auto title = task_title(task_md);
    if (!title || !contains_ignore_case(*title, query)) continue;
    std::error_code time_error;
    const auto changed = std::filesystem::last_write_time(task_md, time_error);
    if (time_error) continue;
    found.push_back({{it->path().filename().string(), *title, "task", {}, {}, {}, {}}, changed});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const RecentTask& a, const RecentTask& b) { return a.changed > b.changed; });
  std::vector<BacklogCandidate> tasks;
  for (auto& task : found) {
    if (tasks.size() == kCandidateListLimit) break;
    tasks.push_back(std::move(task.entry));
  }
  return tasks;
}

namespace {

nlohmann::ordered_json candidate_json(const BacklogCandidate& entry) {
  nlohmann::ordered_json out;
  out["id"] = entry.id;
  out["title"] = entry.title;
  out["source"] = entry.source;
  if (entry.item_type) out["itemType"] = *entry.item_type;
  if (entry.epic) out["epic"] = *entry.epic;
  if (entry.module) out["module"] = *entry.module;
  if (!entry.labels.empty()) out["labels"] = entry.labels;
  return out;
}

nlohmann::ordered_json candidate_list(const std::vector<BacklogCandidate>& entries) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& entry : entries) list.push_back(candidate_json(entry));
  return list;
}

}  // namespace

nlohmann::ordered_json serialize_backlog_candidates(const std::vector<BacklogCandidate>& items,
                                                    const std::vector<BacklogCandidate>& tasks) {
  nlohmann::ordered_json out;
  out["backlogItems"] = candidate_list(items);
  out["recentTasks"] = candidate_list(tasks);
  return out;
}

}  // namespace korvane::backlog
