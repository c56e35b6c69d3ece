// The state's project watcher asked for its count; any other watcher (a test's, none) gives none.
#include "mcp/task_tools/store_changes.h"

#include "agents/watcher/project_watcher.h"
#include "store/state/state.h"

namespace korvane::mcp {

std::optional<platform::SettledChanges> settled_changes_below(state::AppState& state,
                                                              const std::filesystem::path& folder, int depth) {
  auto held = state.watcher.lock();
  if (held.poisoned()) return std::nullopt;
  auto* project_watcher = dynamic_cast<watcher::InotifyFileWatcher*>(held->get());
  if (project_watcher == nullptr) return std::nullopt;
  return project_watcher->watch().settled_changes(folder, depth);
}

}  // namespace korvane::mcp
