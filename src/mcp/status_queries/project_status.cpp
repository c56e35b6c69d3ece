// korvane_get_project_status: the open project, its number of tasks, the
// terminal sessions held and the MCP server's port. Every lack of data gives a
// neutral value; the call itself never fails. The number of tasks is kept while
// the project watcher vouches that the task store's entries have not changed.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "mcp/status_queries/status_queries.h"
#include "mcp/task_tools/store_changes.h"
#include "mcp/task_tools/tool_state.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Task folders only: plain files are not tasks, and neither are linked
// folders, which the task store refuses to open.
// The kinds come from the listing where the file system gives them, so a large store costs
// its names only.
std::uint64_t count_task_folders(const fs::path& tasks) {
  std::error_code error;
  if (!fs::is_directory(tasks, error)) return 0;
  std::uint64_t count = 0;
  fs::directory_iterator entry(tasks, error);
  for (const fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
    std::error_code kind_error;
    if (!entry->is_symlink(kind_error) && !kind_error && entry->is_directory(kind_error)) ++count;
  }
  return count;
}

// The store's entries, one level down.
constexpr int kEntriesDepth = 1;

std::uint64_t kept_task_count(KeptTaskCount& kept, state::AppState& state) {
  auto tasks = state.tasks_dir();
  if (!tasks) return 0;
  // Taken before the count, so an entry made while it runs shows at the next call.
  const auto stamp = settled_changes_below(state, *tasks, kEntriesDepth);
  if (stamp) {
    std::lock_guard held(kept.mutex);
    if (kept.tasks_dir == *tasks && kept.stamp == stamp) return kept.count;
  }
  const std::uint64_t count = count_task_folders(*tasks);
  std::lock_guard held(kept.mutex);
  kept.tasks_dir = *tasks;
  kept.stamp = stamp;
  kept.count = count;
  return count;
}

std::uint64_t count_sessions(state::AppState& state) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return 0;
  return manager->sessions().size();
}

}  // namespace

ToolOutcome get_project_status(KeptTaskCount& kept, const platform::AppHandlePtr& app, const json&) {
  auto state = KORVANE_TRY(tool_app_state(app));
  auto root = state->current_repo_path();
  auto port = state->mcp_port();
  const json document{
      {"activePtySessions", count_sessions(*state)},
      {"mcpPort", port ? json(*port) : json(nullptr)},
      // Path bytes that are not UTF-8 become U+FFFD.
      {"repoPath", root ? sanitize_utf8(root->string()) : std::string()},
      {"taskCount", kept_task_count(kept, *state)},
  };
  return tool_text_result(status_document_text(document));
}

}  // namespace korvane::mcp
