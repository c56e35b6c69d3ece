// The tasks whose folders hold some of a batch of changed paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::watcher {

// True when `path` is `folder` or lies below it, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The distinct task ids among the paths (the first component below
// `<korvane_dir>/tasks`), sorted; none when no path lies in a task folder.
std::optional<std::vector<std::string>> affected_task_ids(const std::vector<std::filesystem::path>& paths,
                                                          const std::filesystem::path& korvane_dir);

}  // namespace korvane::watcher
