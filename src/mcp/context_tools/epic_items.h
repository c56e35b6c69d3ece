// The backlog items of one epic as a grooming or stage agent sees them: each
// item's groomed fields and body, and for a promoted item its task's stage and
// status.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace korvane::mcp {

inline constexpr std::size_t kEpicItemLimit = 50;

struct EpicContextItem {
  std::string id;
  std::string title;
  std::string type;
  std::optional<std::string> epic;
  std::optional<std::string> module;
  std::optional<std::string> size;
  std::vector<std::string> labels;
  std::vector<std::string> depends_on;
  std::string grooming_status;
  std::string description;
  std::optional<std::string> promoted_task_id;
  std::optional<std::string> task_stage;
  std::optional<std::string> task_status;
};

// At most 50 readable items, in backlog listing order, whose epic trimmed and
// lower-cased (ASCII) equals `epic` trimmed and lower-cased. A promoted task's
// state is read only when its id is a valid task id. Never fails.
std::vector<EpicContextItem> backlog_items_of_epic(const std::filesystem::path& backlog_folder,
                                                   const std::filesystem::path& tasks_folder, std::string_view epic);

// {"epic", "items"}, each item's keys in declared order, absent ones and empty lists left out.
nlohmann::ordered_json serialize_epic_context(std::string_view epic, const std::vector<EpicContextItem>& items);

}  // namespace korvane::mcp
