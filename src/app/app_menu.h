// The application menu: the menu bar (File, Edit, Help), its Open Recent
// submenu, and what a click on one of its own items does.
#pragma once

#include <string>
#include <vector>

#include "app/recent_projects_source.h"
#include "platform/shell.h"

namespace korvane::app {

inline constexpr const char* kAboutName = "korvane";
inline constexpr const char* kAboutVersion = "1.3.0";

// The menu bar with Open Recent holding only the disabled "No Recent Projects".
Result<platform::MenuBar> build_app_menu(const platform::AppHandlePtr& app);

// Open Recent's contents for a list: one item per project, a separator and
// "Clear Recent"; only the disabled "No Recent Projects" for an empty list.
std::vector<platform::MenuItem> recent_menu_items(const std::vector<RecentProjectEntry>& projects);

// Rebuilds Open Recent; does nothing without a menu or without that submenu.
void refresh_recent_menu(const platform::AppHandlePtr& app, const std::vector<RecentProjectEntry>& projects);

// The start-up fill: an empty list keeps the initial item.
void fill_recent_menu(const platform::AppHandlePtr& app, const RecentProjectsSource& recent);

// A click on a menu item, on the main thread; unknown ids are ignored.
void handle_menu_event(const platform::AppHandlePtr& app, const RecentProjectsSource& recent,
                       const std::string& item_id);

}  // namespace korvane::app
