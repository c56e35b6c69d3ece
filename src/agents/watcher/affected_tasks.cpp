// Task ids from changed paths, by position below the tasks folder.
#include "agents/watcher/affected_tasks.h"

#include <set>

#include "base/utf8.h"

namespace korvane::watcher {

namespace fs = std::filesystem;

// Works on the text of the paths alone, resolving neither links nor "..". Whole components must
// match, so /a/bc is not within /a/b.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f) {
    if (f->empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || *p != *f) return false;
    ++p;
  }
  return true;
}

std::optional<std::vector<std::string>> affected_task_ids(const std::vector<fs::path>& paths,
                                                          const fs::path& korvane_dir) {
  const fs::path tasks = korvane_dir / "tasks";
  // For /p/.korvane/tasks the depth is 4 ("/", "p", ".korvane", "tasks"), so that many steps into
  // a path is_within accepted reach the task id without passing its end.
  const auto depth = std::distance(tasks.begin(), tasks.end());
  std::set<std::string> ids;
  for (const auto& path : paths) {
    if (!is_within(path, tasks)) continue;
    auto component = path.begin();
    std::advance(component, depth);
    // The tasks folder itself has no further component, or an empty one after a trailing
    // separator.
    if (component != path.end() && !component->empty()) ids.insert(sanitize_utf8(component->string()));
  }
  if (ids.empty()) return std::nullopt;
  // The set has already sorted the ids and dropped repeats.
  return std::vector<std::string>(ids.begin(), ids.end());
}

}  // namespace korvane::watcher
