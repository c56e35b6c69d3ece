// Menu bar layout and menu-click actions.
#include "app/app_menu.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "store/recent_projects/recent_projects.h"

namespace korvane::app {

using platform::MenuItem;

// Both hooks go to the recent-projects store when they are called, not when this value is built,
// so a later call sees the list as it is then.
RecentProjectsSource stored_recent_projects() {
  return {[] { return recent_projects::get_recent_projects(); },
          [] { return recent_projects::clear_recent_projects(); }};
}

namespace {

constexpr std::string_view kRecentPrefix = recent_projects::kRecentItemPrefix;

}  // namespace

// The ids given here are a contract: handle_menu_event compares clicks with the same strings, and
// refresh_recent_menu finds its submenu by "file" and "open-recent". Renaming one on one side only
// makes the click or the refresh do nothing. Predefined items carry no id of ours and have no
// branch in the handler.
Result<platform::MenuBar> build_app_menu(const platform::AppHandlePtr&) {
  platform::MenuBar bar;
  bar.about_name = kAboutName;
  bar.about_version = kAboutVersion;
  bar.menus.push_back(
      MenuItem::submenu("file", "File",
                        {MenuItem::item("open-project", "Open Project...", "CmdOrCtrl+O"),
                         MenuItem::item("open-new-window", "Open in New Window...", "CmdOrCtrl+Shift+O"),
                         MenuItem::separator(), MenuItem::submenu("open-recent", "Open Recent", recent_menu_items({})),
                         MenuItem::separator(), MenuItem::item("settings", "Settings...", "CmdOrCtrl+,"),
                         MenuItem::separator(), MenuItem::item("close-tab", "Close Tab", "CmdOrCtrl+W"),
                         MenuItem::item("close-window", "Close Window", "CmdOrCtrl+Shift+W"), MenuItem::separator(),
                         MenuItem::predefined(MenuItem::Kind::Quit, "Exit")}));
  bar.menus.push_back(MenuItem::submenu(
      "edit", "Edit",
      {MenuItem::predefined(MenuItem::Kind::Undo), MenuItem::predefined(MenuItem::Kind::Redo), MenuItem::separator(),
       MenuItem::predefined(MenuItem::Kind::Cut), MenuItem::predefined(MenuItem::Kind::Copy),
       MenuItem::predefined(MenuItem::Kind::Paste), MenuItem::predefined(MenuItem::Kind::SelectAll)}));
  bar.menus.push_back(
      MenuItem::submenu("help", "Help",
                        {MenuItem::predefined(MenuItem::Kind::About, std::string("About ") + kAboutName),
                         MenuItem::item("changelog", "Changelog")}));
  return bar;
}

// Order, labels and ids come from open_recent_entries; this only turns them into menu items. The
// ids must pass through unchanged, because handle_menu_event later cuts the project path out of
// them.
std::vector<MenuItem> recent_menu_items(const std::vector<RecentProjectEntry>& projects) {
  std::vector<MenuItem> items;
  for (const auto& entry : recent_projects::open_recent_entries(projects)) {
    if (entry.kind == recent_projects::OpenRecentEntry::Kind::separator) {
      items.push_back(MenuItem::separator());
      continue;
    }
    MenuItem item = MenuItem::item(entry.id, entry.label);
    // Carried over by hand, as the item is made from id and label alone; without it "No Recent
    // Projects" would not be greyed out.
    item.enabled = entry.enabled;
    items.push_back(std::move(item));
  }
  return items;
}

void refresh_recent_menu(const platform::AppHandlePtr& app, const std::vector<RecentProjectEntry>& projects) {
  if (!app->has_app_menu()) return;
  app->replace_submenu_items("file", "open-recent", recent_menu_items(projects));
}

void fill_recent_menu(const platform::AppHandlePtr& app, const RecentProjectsSource& recent) {
  // An unset list hook counts as an empty list.
  auto projects = recent.list ? recent.list() : std::vector<RecentProjectEntry>{};
  if (!projects.empty()) refresh_recent_menu(app, projects);
}

void handle_menu_event(const platform::AppHandlePtr& app, const RecentProjectsSource& recent, const std::string& id) {
  // The forwarded items; emit failures are dropped without a line.
  for (const char* forwarded : {"settings", "changelog", "open-project", "open-new-window"}) {
    // A click on "settings" goes out as the event "menu:settings" with the JSON text null as
    // payload.
    if (id == forwarded) {
      (void)app->emit_to_all(std::string("menu:") + forwarded, "null");
      return;
    }
  }
  if (id == "close-tab") {
    // Without focus on the main window the click is dropped, so the shortcut closes no tab behind
    // another window.
    if (app->main_window_focused()) (void)app->emit_to_all("menu:close-tab", "null");
  } else if (id == "close-window") {
    if (app->main_window_focused()) app->close_main_window();
  } else if (id == "clear-recent") {
    // The submenu is emptied only after the store reports success; if clearing fails, the projects
    // stay listed.
    if (recent.clear && recent.clear()) refresh_recent_menu(app, {});
  } else if (id.starts_with(kRecentPrefix)) {
    // What follows the prefix is the project path. With /srv/demo after it, the payload is the
    // quoted JSON string "/srv/demo". Sanitising comes first because a Linux path may hold bytes
    // that are not UTF-8, which a JSON string cannot carry.
    std::string path = id.substr(kRecentPrefix.size());
    (void)app->emit_to_all("menu:open-recent", codec::to_compact_json(nlohmann::json(sanitize_utf8(path))));
  }
}

}  // namespace korvane::app
