// What a grooming agent sees to spot duplicates and reuse epics, modules and
// labels: the backlog items and the recent tasks whose titles match a query.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pipeline/backlog/backlog_item.h"

namespace korvane::backlog {

// The most entries of each list a grooming agent is shown.
inline constexpr std::size_t kCandidateListLimit = 50;

// True when the query is absent or blank; otherwise whether the text contains
// the trimmed query, ASCII letters compared without case.
bool contains_ignore_case(std::string_view text, const std::optional<std::string>& query);

// Every readable "bli-*.md" item of the folder, newest `createdAt` first;
// files that cannot be read or parsed are skipped, and with a warning a file or
// folder reached through a link.
std::vector<BacklogItem> list_backlog_items(const std::filesystem::path& folder);

// One entry of a candidate list.
struct BacklogCandidate {
  std::string id;
  std::string title;
  std::string source;  // "backlog" or "task"
  std::optional<std::string> item_type;
  std::optional<std::string> epic;
  std::optional<std::string> module;
  std::vector<std::string> labels;
};

BacklogCandidate candidate_of_item(const BacklogItem& item);

// At most 50 tasks of the store whose title (the text of the first "# " line
// of task.md, trimmed) matches the query, the most recently changed task.md first; a task
// without a title is left out.
std::vector<BacklogCandidate> find_recent_tasks_matching(const std::filesystem::path& tasks_folder,
                                                         const std::optional<std::string>& query);

// {"backlogItems": [...], "recentTasks": [...]}, each entry's keys in the order
// id, title, source, then itemType, epic, module when set and labels when not empty.
nlohmann::ordered_json serialize_backlog_candidates(const std::vector<BacklogCandidate>& items,
                                                    const std::vector<BacklogCandidate>& tasks);

}  // namespace korvane::backlog
