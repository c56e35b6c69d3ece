// The shell interface's shared pieces: the event-name rule, the menu-tree edit
// shared by every implementation, and the defaults of window-less shells.
#include "platform/shell.h"

namespace korvane::platform {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool replace_items_in_menu_bar(MenuBar& bar, std::string_view menu_id, std::string_view submenu_id,
                               std::vector<MenuItem> items) {
  for (auto& menu : bar.menus) {
    if (menu.kind != MenuItem::Kind::Submenu || menu.id != menu_id) continue;
    for (auto& entry : menu.children) {
      if (entry.kind != MenuItem::Kind::Submenu || entry.id != submenu_id) continue;
      entry.children = std::move(items);
      return true;
    }
    return false;  // the first menu of that id decides
  }
  return false;
}

Result<void> AppHandle::run_on_worker(std::function<void()>) { return fail("this shell has no worker threads"); }

Result<void> AppHandle::set_app_menu(const MenuBar&) { return fail("this shell has no menu bar"); }

bool AppHandle::replace_submenu_items(std::string_view, std::string_view, std::vector<MenuItem>) { return false; }

}  // namespace korvane::platform
