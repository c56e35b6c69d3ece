// What the menu needs of the recent-projects store: the list in menu order and
// a way to clear it. Tests hand in their own; start-up uses the real store.
#pragma once

#include <functional>
#include <vector>

#include "base/result.h"
#include "store/recent_projects/recent_projects_record.h"

namespace korvane::app {

using RecentProjectEntry = recent_projects::RecentProject;

struct RecentProjectsSource {
  // Most recently opened first; never fails (an unreadable store reads as empty).
  std::function<std::vector<RecentProjectEntry>()> list;
  // Stores an empty list.
  std::function<Result<void>()> clear;
};

// `recent-projects.json` in the application-data folder.
RecentProjectsSource stored_recent_projects();

}  // namespace korvane::app
