// The backlog grooming agent's tools, as rows of the dispatcher's table:
// korvane_list_backlog_candidates, korvane_update_backlog_item and
// korvane_complete_grooming. None is bound to a task; each item change holds
// the item file's lock for its load, change and rewrite.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "mcp/tools/tool_handler.h"
#include "platform/watcher_inotify.h"

namespace korvane::mcp {

void add_backlog_tools(ToolTable& table);

// The last candidates' answer, its arguments and the project watcher's counts of changes to
// the backlog and task folders taken before they were read.
struct KeptCandidates {
  std::mutex mutex;
  std::filesystem::path folder, tasks_folder;
  std::filesystem::path stamped;  // the backlog folder, or the one above it while there is none
  std::optional<std::string> query, excluded;
  std::optional<platform::SettledChanges> item_stamp, task_stamp;
  std::optional<std::string> text;
};
ToolOutcome list_backlog_candidates(KeptCandidates& kept, const platform::AppHandlePtr& app,
                                    const nlohmann::json& arguments);
ToolOutcome update_backlog_item_tool(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome complete_grooming(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

}  // namespace korvane::mcp
