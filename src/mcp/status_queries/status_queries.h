// korvane_get_stage_status and korvane_get_project_status as rows of the
// dispatcher's table. Both only read, so they take no task lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "mcp/tools/tool_handler.h"
#include "platform/watcher_inotify.h"

namespace korvane::mcp {

void add_status_query_tools(ToolTable& table);

ToolOutcome get_stage_status(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
// The last number of task folders counted, and the project watcher's count of changes to the
// store's entries taken before it was counted.
struct KeptTaskCount {
  std::mutex mutex;
  std::filesystem::path tasks_dir;
  std::optional<platform::SettledChanges> stamp;
  std::uint64_t count = 0;
};
ToolOutcome get_project_status(KeptTaskCount& kept, const platform::AppHandlePtr& app, const nlohmann::json& arguments);

// Two-space pretty JSON whose invalid UTF-8 (from files on disk) is replaced, never thrown on.
std::string status_document_text(const nlohmann::json& document);

}  // namespace korvane::mcp
