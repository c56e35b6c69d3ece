// The application menu against the headless shell: the bar's layout, Open
// Recent rebuilt from the list, and what each click sends or does.
#include "app/app_menu.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_shell.h"

namespace korvane::app {
namespace {

using platform::MenuItem;

// Drives the menu code through a headless shell and reads back the bar, the emitted events and the
// close requests. A test builds the bar, installs it with set_app_menu, fills Open Recent from a
// RecentProjectsSource and clicks by passing an item's id to handle_menu_event. The bar has to be
// installed before the fill, because a refresh without one changes nothing. find_submenu returns a
// pointer into the bar it was given, or null when no id matches, so that bar must outlive the
// result.
const MenuItem* find_submenu(const platform::MenuBar& bar, const std::string& menu, const std::string& sub) {
  for (const auto& top : bar.menus)
    if (top.id == menu)
      for (const auto& entry : top.children)
        if (entry.id == sub) return &entry;
  return nullptr;
}

// Holds the compared part of a menu item. The defaulted equality lets whole menus be checked
// against a literal table.
struct Shown {
  std::string id, label, accelerator;
  bool enabled;
  bool operator==(const Shown&) const = default;
};

// Separators turn into "---" and other kinds are lost, so a check that depends on the kind, such
// as Exit being a Quit item, has to be made separately.
std::vector<Shown> shown(const std::vector<MenuItem>& items) {
  std::vector<Shown> out;
  for (const auto& item : items)
    out.push_back(
        {item.kind == MenuItem::Kind::Separator ? "---" : item.id, item.label, item.accelerator, item.enabled});
  return out;
}

TEST(AppMenu, TheBarHasFileEditHelpWithTheirItems) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  auto bar = build_app_menu(shell);
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->menus.size(), 3u);
  EXPECT_EQ(bar->menus[0].label, "File");
  EXPECT_EQ(bar->menus[1].label, "Edit");
  EXPECT_EQ(bar->menus[2].label, "Help");
  EXPECT_EQ(shown(bar->menus[0].children),
            (std::vector<Shown>{{"open-project", "Open Project...", "CmdOrCtrl+O", true},
                                {"open-new-window", "Open in New Window...", "CmdOrCtrl+Shift+O", true},
                                {"---", "", "", true},
                                {"open-recent", "Open Recent", "", true},
                                {"---", "", "", true},
                                {"settings", "Settings...", "CmdOrCtrl+,", true},
                                {"---", "", "", true},
                                {"close-tab", "Close Tab", "CmdOrCtrl+W", true},
                                {"close-window", "Close Window", "CmdOrCtrl+Shift+W", true},
                                {"---", "", "", true},
                                {"", "Exit", "", true}}));
  EXPECT_EQ(bar->menus[0].children.back().kind, MenuItem::Kind::Quit);
  // A newly built bar already carries the disabled placeholder, before a list has been read.
  EXPECT_EQ(shown(find_submenu(*bar, "file", "open-recent")->children),
            (std::vector<Shown>{{"no-recent", "No Recent Projects", "", false}}));
  // Edit items are compared by kind and order only; their labels are not fixed here.
  std::vector<MenuItem::Kind> edit;
  for (const auto& item : bar->menus[1].children) edit.push_back(item.kind);
  EXPECT_EQ(edit, (std::vector<MenuItem::Kind>{MenuItem::Kind::Undo, MenuItem::Kind::Redo, MenuItem::Kind::Separator,
                                               MenuItem::Kind::Cut, MenuItem::Kind::Copy, MenuItem::Kind::Paste,
                                               MenuItem::Kind::SelectAll}));
  // The stray ">" of the product name is gone.
  EXPECT_EQ(bar->menus[2].children[0].label, "About korvane");
  EXPECT_EQ(bar->about_name, "korvane");
  // A literal, so a new product version has to be entered here too.
  EXPECT_EQ(bar->about_version, "1.3.0");
  EXPECT_EQ(bar->menus[2].children[1].id, "changelog");
}

TEST(AppMenu, OpenRecentFollowsTheListAndClearingEmptiesIt) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  ASSERT_TRUE(shell->set_app_menu(*build_app_menu(shell)));
  // The two paths differ only in case and must both stay. Item ids are "recent:" plus the path,
  // which keeps them apart.
  std::vector<RecentProjectEntry> list = {{"/src/Alpha", "Alpha", "t"}, {"/src/alpha", "alpha", "t"}};
  int clears = 0;
  // Both callbacks refer to the same list, so a read after the clear sees it empty.
  RecentProjectsSource recent{[&] { return list; },
                              [&]() -> Result<void> {
                                ++clears;
                                list.clear();
                                return {};
                              }};
  fill_recent_menu(shell, recent);
  // The children are copied within this statement, so no pointer into the bar is kept while the
  // menu is rebuilt later.
  auto items = find_submenu(*shell->app_menu(), "file", "open-recent")->children;
  EXPECT_EQ(shown(items), (std::vector<Shown>{{"recent:/src/Alpha", "Alpha", "", true},
                                              {"recent:/src/alpha", "alpha", "", true},
                                              {"---", "", "", true},
                                              {"clear-recent", "Clear Recent", "", true}}));
  // One click both clears the list and rebuilds the submenu; the test does not call
  // fill_recent_menu again.
  handle_menu_event(shell, recent, "clear-recent");
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(shown(find_submenu(*shell->app_menu(), "file", "open-recent")->children),
            (std::vector<Shown>{{"no-recent", "No Recent Projects", "", false}}));
}

TEST(AppMenu, AFailedClearLeavesTheMenuAsItWas) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  ASSERT_TRUE(shell->set_app_menu(*build_app_menu(shell)));
  RecentProjectsSource recent{[] {
                                return std::vector<RecentProjectEntry>{{"/p", "p", "t"}};
                              },
                              []() -> Result<void> { return fail("Permission denied (os error 13)"); }};
  fill_recent_menu(shell, recent);
  handle_menu_event(shell, recent, "clear-recent");
  // Still three entries: the project, the separator and Clear Recent. Had the menu been emptied
  // despite the error, only the placeholder would be left.
  EXPECT_EQ(find_submenu(*shell->app_menu(), "file", "open-recent")->children.size(), 3u);
}

TEST(AppMenu, ClicksForwardTheirEventsOrActOnTheFocusedWindow) {
  struct Case {
    std::string id;
    bool focused;
    std::vector<std::pair<std::string, std::string>> emits;
    int closes;
  };
  // Close Tab sends an event and Close Window closes directly without one, and both do nothing
  // when the window has no focus. The other known ids are forwarded without focus, and unknown ids
  // are ignored.
  const std::vector<Case> cases = {
      {"settings", false, {{"menu:settings", "null"}}, 0},
      {"changelog", false, {{"menu:changelog", "null"}}, 0},
      {"open-project", false, {{"menu:open-project", "null"}}, 0},
      {"open-new-window", false, {{"menu:open-new-window", "null"}}, 0},
      {"close-tab", true, {{"menu:close-tab", "null"}}, 0},
      {"close-tab", false, {}, 0},
      {"close-window", true, {}, 1},
      {"close-window", false, {}, 0},
      {"recent:/gone/folder \"q\"", false, {{"menu:open-recent", R"("/gone/folder \"q\"")"}}, 0},
      {"no-recent", true, {}, 0},
      {"something-else", true, {}, 0},
  };
  for (const auto& c : cases) {
    // A new shell for each case starts with no emits and no close requests, so the results of one
    // click cannot leak into the next.
    auto shell = std::make_shared<platform::HeadlessShell>();
    shell->set_focused(c.focused);
    // The source is empty, yet the recent item is still forwarded: its path comes from the id.
    // "recent:" is cut off and the rest is sent as a JSON string, with the quotes in the folder
    // name escaped.
    handle_menu_event(
        shell, RecentProjectsSource{[] { return std::vector<RecentProjectEntry>{}; }, [] { return Result<void>{}; }},
        c.id);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : shell->emits()) got.emplace_back(e.event, e.payload_json);
    EXPECT_EQ(got, c.emits) << c.id;
    EXPECT_EQ(shell->close_requests(), c.closes) << c.id;
  }
}

TEST(AppMenu, RefreshWithoutAMenuDoesNothing) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  // The list has an entry, but no bar was installed; the call must return without creating one.
  refresh_recent_menu(shell, {{"/p", "p", "t"}});
  EXPECT_FALSE(shell->has_app_menu());
}

}  // namespace
}  // namespace korvane::app
