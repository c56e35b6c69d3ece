// Epic membership compares folded texts, so " Auth " and "AUTH" name one epic.
#include "mcp/context_tools/epic_items.h"

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_candidates.h"
#include "base/ascii_case.h"
#include "base/utf8.h"
#include "records/task_id/task_id.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

// Picks the backlog items of one epic and lays them out as JSON. backlog_items_of_epic compares
// folded names and has epic_item_of copy each match, adding the stage and status of the task it
// was promoted to; serialize_epic_context then turns those entries into the answer. Folding lowers
// ASCII letters only, so names that differ in the case of an accented letter stay apart.
std::string folded(std::string_view text) { return ascii_lower(trim_white_space(text)); }

EpicContextItem epic_item_of(const backlog::BacklogItem& item, const std::filesystem::path& tasks_folder) {
  // Filled by position, so the order must follow the struct's fields. The last two are the task's
  // stage and status, empty until the lookup below finds them.
  EpicContextItem entry{item.id,
                        item.title,
                        item.type,
                        item.epic,
                        item.module,
                        item.size,
                        item.labels,
                        item.depends_on,
                        item.grooming_status,
                        item.raw_text,
                        item.promoted_task_id,
                        {},
                        {}};
  // The id comes from a shared file: it becomes a path only once it is a valid task id.
  if (item.promoted_task_id && validate_task_id(*item.promoted_task_id)) {
    // If the task's state cannot be read, the item is still listed, with its promoted id but no
    // stage or status.
    if (auto task = task_store::read_state_json(tasks_folder / *item.promoted_task_id)) {
      entry.task_stage = task->stage;
      entry.task_status = task->status;
    }
  }
  return entry;
}

// An unset value leaves its key out altogether; it is not written as null.
template <class T>
void put_when_set(nlohmann::ordered_json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

}  // namespace

std::vector<EpicContextItem> backlog_items_of_epic(const std::filesystem::path& backlog_folder,
                                                   const std::filesystem::path& tasks_folder, std::string_view epic) {
  const std::string wanted = folded(epic);
  std::vector<EpicContextItem> items;
  for (const auto& item : backlog::list_backlog_items(backlog_folder)) {
    // The limit counts matches, not items looked at, and is tested before the next one is added,
    // so the list holds at most kEpicItemLimit entries, the first in the store's order.
    if (items.size() == kEpicItemLimit) break;
    if (item.epic && folded(*item.epic) == wanted) items.push_back(epic_item_of(item, tasks_folder));
  }
  return items;
}

// ordered_json keeps the keys in the order they are set here. The top-level epic is the caller's
// spelling, while each item keeps its own: a search for "auth" may list an item whose epic reads
// "AUTH".
nlohmann::ordered_json serialize_epic_context(std::string_view epic, const std::vector<EpicContextItem>& items) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& item : items) {
    nlohmann::ordered_json entry;
    entry["id"] = item.id;
    entry["title"] = item.title;
    entry["type"] = item.type;
    put_when_set(entry, "epic", item.epic);
    put_when_set(entry, "module", item.module);
    put_when_set(entry, "size", item.size);
    if (!item.labels.empty()) entry["labels"] = item.labels;
    if (!item.depends_on.empty()) entry["dependsOn"] = item.depends_on;
    entry["groomingStatus"] = item.grooming_status;
    entry["description"] = item.description;
    put_when_set(entry, "promotedTaskId", item.promoted_task_id);
    put_when_set(entry, "taskStage", item.task_stage);
    put_when_set(entry, "taskStatus", item.task_status);
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json context;
  context["epic"] = std::string(epic);
  context["items"] = std::move(list);
  return context;
}

}  // namespace korvane::mcp
