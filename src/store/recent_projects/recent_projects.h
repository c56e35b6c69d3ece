// The recent-projects store: `recent-projects.json` in the application-data
// folder, newest first, at most ten entries, one per exact path text. The file
// is the only store; nothing is cached. The shell renders Open Recent from
// `open_recent_entries` and rebuilds it after every successful change.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/recent_projects/recent_projects_record.h"

namespace korvane::recent_projects {

inline constexpr std::size_t kMaxRecentProjects = 10;

// `<app data>/recent-projects.json`, creating the folder when missing. Errors:
// "Failed to resolve app data directory: …", "Failed to create app data directory: …".
Result<std::filesystem::path> recent_projects_path();

// The stored list; a missing, unreadable or invalid file gives an empty list.
std::vector<RecentProject> get_recent_projects();

// Puts `path` (an existing folder) first with a fresh time and name, dropping
// its older entry and anything past ten; gives the new list. Errors:
// "Directory does not exist: <path>", the path errors and the write errors.
Result<std::vector<RecentProject>> add_recent_project(std::string_view path);

// Drops the entry of exactly `path` (nothing else changes); gives the new list.
Result<std::vector<RecentProject>> remove_recent_project(std::string_view path);

// Writes an empty list.
Result<void> clear_recent_projects();

// Errors: the path errors, "Failed to serialize recent projects: …",
// "Failed to write recent projects file: …". Written atomically.
Result<void> write_recent_projects(const std::vector<RecentProject>& projects);

// The name shown for a path: its last component, or the whole text when it
// has none (a root, or a path ending in "..").
std::string display_name(std::string_view path);

// One entry of the Open Recent submenu, in order.
struct OpenRecentEntry {
  enum class Kind { item, separator };
  Kind kind = Kind::item;
  std::string id;  // "recent:<path>", "clear-recent" or "no-recent"
  std::string label;
  bool enabled = true;
  bool operator==(const OpenRecentEntry&) const = default;
};

inline constexpr std::string_view kRecentItemPrefix = "recent:";

// One item per project, a separator and "Clear Recent"; with no projects only
// the disabled "No Recent Projects".
std::vector<OpenRecentEntry> open_recent_entries(const std::vector<RecentProject>& projects);

}  // namespace korvane::recent_projects
